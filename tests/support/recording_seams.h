#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "manual_clock.h"
#include "manual_timer.h"
#include "operations/error_box.h"
#include "operations/file_chooser.h"
#include "operations/unit_locker.h"
#include "protocol/hex.h"
#include "recording_sender.h"

// Answers the file dialog with whatever the test put in `next`.
class ScriptedFileChooser : public vel::FileChooser {
public:
    std::optional<std::string> chooseFirmwareFile() override { return next; }
    std::optional<std::string> next;
};

// Unit locks in memory: the units in `busy` are held by "velctl process
// 4711"; `held` is what the window holds now.
class RecordingUnitLocks : public vel::UnitLocker {
public:
    std::optional<std::string> lock(vel::TargetId unit) override
    {
        if (busy.contains(unit))
            return "Unit " + vel::TargetKey(unit) + " is busy: velctl process 4711 holds it";
        held.insert(unit);
        return std::nullopt;
    }
    void unlock(vel::TargetId unit) override { held.erase(unit); }

    std::set<vel::TargetId> busy;
    std::set<vel::TargetId> held;
};

class RecordingErrorBox : public vel::ErrorBox {
public:
    void showError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// The seams a harness gives the session in place of the system's: a manual
// timer and clock, a recording socket, a scripted file dialog, an error box
// and unit locks in memory.
struct FakedSeams {
    ManualTimer timer;
    ManualClock clock;
    RecordingSender sender;
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    RecordingUnitLocks unitLocks;
};
