#pragma once

#include <functional>
#include <utility>

#include "operations/supervision_timer.h"

// A supervision timer that only fires when the test says its time has come.
class ManualTimer : public vel::SupervisionTimer {
public:
    void stop() override { active_ = false; }
    void setHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void setInterval(int milliseconds) override { interval_ = milliseconds; }
    void start() override { active_ = static_cast<bool>(handler_); }
    bool isActive() const override { return active_; }

    int interval() const { return interval_; }

    // The interval has passed: runs the handler if the timer is running.
    // Returns whether it fired.
    bool fire()
    {
        if (!active_)
            return false;
        handler_();
        return true;
    }

private:
    std::function<void()> handler_;
    int interval_ = 0;
    bool active_ = false;
};
