/*
 * Turns a run's counts and its time left into one English line, leaving the time out when it is
 * unknown.
 */
#include "ui/run_progress_text.h"

#include <QLocale>

namespace vel {
namespace {

// Every text of the window is English: its numbers are grouped as English
// writes them, whatever the desktop's language.
QString grouped(std::uint64_t count) { return QLocale(QLocale::English).toString(static_cast<qulonglong>(count)); }

QString timeLeftText(std::chrono::seconds left)
{
    // Hours are not split off: 45 s gives "45 s left", 75 s "1 min 15 s left" and 7,200 s "120 min
    // 0 s left".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(left);
    if (minutes.count() == 0)
        return QStringLiteral("%1 s left").arg(left.count());
    return QStringLiteral("%1 min %2 s left")
        .arg(grouped(static_cast<std::uint64_t>(minutes.count())))
        .arg((left - minutes).count());
}

} // namespace

std::uint64_t PercentDone(std::uint64_t acknowledged, std::uint64_t total)
{
    // Multiplied first, as whole-number division would lose the fraction: 2 of 3 is 200 / 3 = 66.
    return total == 0 ? 0 : acknowledged * 100 / total;
}

QString RunProgressText(std::uint64_t acknowledged, std::uint64_t total, std::optional<std::chrono::seconds> left)
{
    QString text = QStringLiteral("%1 % \u00B7 %2 of %3 records")
                       .arg(PercentDone(acknowledged, total))
                       .arg(grouped(acknowledged), grouped(total));
    if (left)
        text += QStringLiteral(" \u00B7 ") + timeLeftText(*left);
    return text;
}

} // namespace vel
