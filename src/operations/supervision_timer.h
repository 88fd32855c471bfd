#pragma once

#include <functional>

namespace vel {

// `Timer1`: the one timer that capture, the programming run and erase take in
// turn.  An operation arms it as stop, set handler, set interval, start, so
// arming replaces whatever the previous operation had armed.  It never fires
// before a handler has been set.
class SupervisionTimer {
public:
    virtual ~SupervisionTimer() = default;
    virtual void stop() = 0;
    virtual void setHandler(std::function<void()> handler) = 0;
    virtual void setInterval(int milliseconds) = 0;
    virtual void start() = 0;
    virtual bool isActive() const = 0;

    void arm(std::function<void()> handler, int milliseconds)
    {
        stop();
        setHandler(std::move(handler));
        setInterval(milliseconds);
        start();
    }
};

} // namespace vel
