#pragma once

#include <chrono>

#include "operations/monotonic_clock.h"

// A clock that moves only when the test moves it.
class ManualClock : public vel::MonotonicClock {
public:
    TimePoint now() const override { return now_; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    TimePoint now_{};
};
