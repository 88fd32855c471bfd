#pragma once

#include <optional>

#include "protocol/control_channel.h"

namespace vel {

// The unit the window's timed command has locked (operations/unit_hold.h).
struct HeldUnit {
    TargetId unit;
    bool capture = false;
};

// State shared by the availability rules and the operations, all on the UI thread.
struct LoaderState {
    ControlChannel channel;
    // Set when the availability rules last saw loader mode.
    bool Captured = false;
    // Set while a firmware file has been chosen.
    bool FileSelected = false;
    std::optional<HeldUnit> Held;
};

} // namespace vel
