#include "ui/run_progress.h"

#include <QAccessible>
#include <QPainter>

#include <cmath>

#include "ui/run_progress_accessible.h"
#include "ui/run_progress_text.h"

namespace vel {
namespace {
constexpr int kRefreshMs = 40;
}

RunProgress::RunProgress(QWidget* parent, std::function<Sample()> sample, const MonotonicClock& clock)
    : QWidget(parent), sample_(std::move(sample)), clock_(clock)
{
    installRunProgressAccessibility();
    setAccessibleName(QStringLiteral("Programming progress"));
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
    const Sample sample = sample_();
    if (!sample.running) {
        poll_.stop();
        hide();
        shown_ = sample;
        text_.clear();
        return;
    }
    // A run that has just started, or a new run that replaced the last.
    if (!shown_.running || sample.total != shown_.total || sample.acknowledged < shown_.acknowledged)
        startTiming(sample);
    const bool percentMoved = !shown_.running || PercentDone(sample.acknowledged, sample.total) !=
                                                     PercentDone(shown_.acknowledged, shown_.total);
    shown_ = sample;
    text_ = RunProgressText(shown_.acknowledged, shown_.total, timeLeft());
    show();
    update();
    if (percentMoved) {
        QAccessibleValueChangeEvent event(this, QVariant::fromValue<qulonglong>(shown_.acknowledged));
        QAccessible::updateAccessibility(&event);
    }
}

void RunProgress::startTiming(const Sample& sample)
{
    timedFrom_ = clock_.now();
    acknowledgedWhenTimed_ = sample.acknowledged;
}

// The pace of the run so far applied to the records still to go; unknown
// until a record has been acknowledged after the first sample.
std::optional<std::chrono::seconds> RunProgress::timeLeft() const
{
    const std::uint64_t done = shown_.acknowledged - acknowledgedWhenTimed_;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - timedFrom_);
    if (done == 0 || elapsed.count() <= 0)
        return std::nullopt;
    const double perRecordMs = static_cast<double>(elapsed.count()) / static_cast<double>(done);
    const double leftMs = perRecordMs * static_cast<double>(shown_.total - shown_.acknowledged);
    // Rounded up: the strip never says 0 s while records are still to go.
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(leftMs / 1000.0)));
}

void RunProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect whole = rect();
    QRect filled = whole;
    filled.setWidth(shown_.total == 0
                        ? 0
                        : static_cast<int>(static_cast<double>(width()) * static_cast<double>(shown_.acknowledged) /
                                           static_cast<double>(shown_.total)));
    painter.fillRect(whole, palette().color(QPalette::Base));
    painter.fillRect(filled, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(whole.adjusted(0, 0, -1, -1));
    // The text in the colours of the part of the bar it lies on.
    painter.setClipRect(whole.adjusted(filled.width(), 0, 0, 0));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(whole, Qt::AlignCenter, text_);
    painter.setClipRect(filled);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(whole, Qt::AlignCenter, text_);
}

} // namespace vel
