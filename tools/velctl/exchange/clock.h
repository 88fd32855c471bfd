#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace vel::ctl {

// Time as the exchanges see it: handed in with every event, so tests choose it.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

// A duration in seconds for messages: "1", "0.5", "20".
inline std::string SecondsText(Duration duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(duration).count());
    return text;
}

} // namespace vel::ctl
