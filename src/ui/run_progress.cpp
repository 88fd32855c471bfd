#include "ui/run_progress.h"

#include <QPainter>

namespace vel {
namespace {
constexpr int kRefreshMs = 40;
}

RunProgress::RunProgress(QWidget* parent, std::function<Sample()> sample) : QWidget(parent), sample_(std::move(sample))
{
    hide();
    poll_.setInterval(kRefreshMs);
    connect(&poll_, &QTimer::timeout, this, &RunProgress::refresh);
}

void RunProgress::follow()
{
    refresh();
    if (shown_.running)
        poll_.start();
}

void RunProgress::refresh()
{
    shown_ = sample_();
    if (!shown_.running) {
        poll_.stop();
        hide();
        setToolTip(QString());
        return;
    }
    setToolTip(summary());
    show();
    update();
}

QString RunProgress::summary() const
{
    const std::uint64_t percent = shown_.total == 0 ? 0 : shown_.acknowledged * 100 / shown_.total;
    return QStringLiteral("%1 / %2 records (%3%)").arg(shown_.acknowledged).arg(shown_.total).arg(percent);
}

void RunProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    if (shown_.total > 0) {
        const auto filled = static_cast<int>(static_cast<double>(width()) * static_cast<double>(shown_.acknowledged) /
                                             static_cast<double>(shown_.total));
        painter.fillRect(QRect(0, 0, filled, height()), palette().color(QPalette::Highlight));
    }
}

} // namespace vel
