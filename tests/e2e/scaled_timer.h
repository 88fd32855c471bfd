#pragma once

#include <QTimer>

#include <functional>

#include "operations/supervision_timer.h"

// The real Qt timer with every interval divided by `divisor`, so runs that
// must sit out many time-outs against a real peer finish quickly.
class ScaledTimer : public vel::SupervisionTimer {
public:
    explicit ScaledTimer(int divisor) : divisor_(divisor)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (handler_)
                handler_();
        });
    }
    void stop() override { timer_.stop(); }
    void setHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void setInterval(int milliseconds) override { timer_.setInterval(milliseconds / divisor_); }
    void start() override { timer_.start(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    int divisor_;
    QTimer timer_;
    std::function<void()> handler_;
};
