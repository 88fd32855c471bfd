#pragma once

#include <optional>
#include <string>
#include <vector>

#include "operations/firmware_file.h"
#include "protocol/control_channel.h"

namespace vel {

// The unit the window's timed command has locked (operations/unit_hold.h).
struct HeldUnit {
    TargetId unit;
    bool capture = false;
};

// `CVELselect` as the rules see it: the listed unit keys in sorted order
// (compared without regard to case), the selected entry, and the text, which
// the operator may have typed to name no entry at all.
struct TargetListContent {
    std::vector<std::string> entries;
    std::optional<std::string> selected;
    std::u16string text;
};

// State shared by the availability rules and the operations, all on the UI
// thread.  What the operator edits (the list, the address box and field, the
// file to load) lives here too: the window shows it and forwards the edits.
struct LoaderState {
    ControlChannel channel;
    // Set when the availability rules last saw loader mode.
    bool Captured = false;
    // Set while a firmware file has been chosen.
    bool FileSelected = false;
    // The file to load, as chosen or dropped; empty when none.
    std::string SourceFileName;
    // The firmware file, open while a programming run has it.
    FirmwareFile firmware;
    std::optional<HeldUnit> Held;
    TargetListContent List;
    // Modify IP Address's check mark and the address field's text.
    bool AddressChecked = false;
    std::string AddressText;

    bool FileOpen() const { return firmware.isOpen(); }
};

} // namespace vel
