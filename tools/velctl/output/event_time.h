#pragma once

#include <chrono>
#include <string>

namespace vel::ctl {

// A moment as JSON events give it: UTC to the millisecond,
// "2026-12-15T21:30:00.123Z".
std::string EventTime(std::chrono::system_clock::time_point when);

} // namespace vel::ctl
