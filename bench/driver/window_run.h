#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "workspace.h"

namespace vel::bench {

// One programming run of bench-window-program, as it reported it.
struct WindowRun {
    double records = 0;
    double handedOff = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Called with the window's UDP port once the unit is captured, just before
// Program is pressed; what it starts it stops once the run has ended.
using BeforeProgram = std::function<void(std::uint16_t port)>;

// The window program, configured for `address`, captures the unit there and
// programs `firmware` into it; nothing when the run did not complete.
std::optional<WindowRun> runWindowProgram(const Workspace& workspace, const std::string& address,
                                          const std::string& firmware, const BeforeProgram& beforeProgram = {});

} // namespace vel::bench
