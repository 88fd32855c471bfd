#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "operations/monotonic_clock.h"

namespace vel {

// A strip that shows how far a programming run has come, in a bar and in
// words (percentage, records, time left), to the eye and to assistive
// technology alike.  It samples the run 25 times a second instead of being
// told about every record, so nothing is formatted per record, and hides
// itself when the run ends, whichever way.
class RunProgress : public QWidget {
    Q_OBJECT

public:
    struct Sample {
        bool running = false;
        std::uint64_t acknowledged = 0;
        std::uint64_t total = 0;
    };

    // `clock` times the run for its time left; it outlives the strip.
    RunProgress(QWidget* parent, std::function<Sample()> sample, const MonotonicClock& clock);

    // Starts showing the run until it is no longer running.
    void follow();

    // The run as last sampled, and its text; empty when no run is shown.
    const Sample& shown() const { return shown_; }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Where the time left is measured from: the first sample of each run.
    void startTiming(const Sample& sample);
    std::optional<std::chrono::seconds> timeLeft() const;

    std::function<Sample()> sample_;
    const MonotonicClock& clock_;
    Sample shown_;
    QString text_;
    MonotonicClock::TimePoint timedFrom_{};
    std::uint64_t acknowledgedWhenTimed_ = 0;
    QTimer poll_;
};

} // namespace vel
