#pragma once

#include "operations/firmware_file.h"
#include "protocol/control_channel.h"

namespace vel {

// State shared by the availability rules and the operations, all on the UI thread.
struct LoaderState {
    ControlChannel channel;
    // Set when the availability rules last saw loader mode.
    bool Captured = false;
    // Set while a firmware file has been chosen.
    bool FileSelected = false;
    // The firmware file, open while a programming run has it.
    FirmwareFile firmware;

    bool FileOpen() const { return firmware.isOpen(); }
};

} // namespace vel
