#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>

namespace vel {

// SIGTERM and SIGHUP, as the desktop's session end or a `kill` sends them,
// handed to the event loop: the handler only writes the signal's number
// into a pipe, and `onSignal` runs on the thread that made this object once
// the event loop reads it.  One at a time in a process.
class CloseOnSignal : public QObject {
public:
    explicit CloseOnSignal(std::function<void(int signal)> onSignal);
    ~CloseOnSignal() override;
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;

    // The first signal that came, or 0.
    int received() const { return received_; }

private:
    void readSignal();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

} // namespace vel
