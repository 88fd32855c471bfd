#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace vel {

// A thin bar that shows how far a programming run has come, with the record
// count and percentage in its tooltip.  It samples the run a few dozen times
// a second instead of being told about every record, and hides itself when
// the run ends, whichever way.
class RunProgress : public QWidget {
public:
    struct Sample {
        bool running = false;
        std::uint64_t acknowledged = 0;
        std::uint64_t total = 0;
    };

    RunProgress(QWidget* parent, std::function<Sample()> sample);

    // Starts showing the run until it is no longer running.
    void follow();

    QString summary() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::function<Sample()> sample_;
    Sample shown_;
    QTimer poll_;
};

} // namespace vel
