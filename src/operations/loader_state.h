#pragma once

#include <optional>

#include "operations/firmware_file.h"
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
    // The firmware file, open while a programming run has it.
    FirmwareFile firmware;
    std::optional<HeldUnit> Held;

    bool FileOpen() const { return firmware.isOpen(); }
};

} // namespace vel
