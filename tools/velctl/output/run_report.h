#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/firmware_image_file.h"
#include "protocol/status_reply.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {

// What a unit's programming run did.
struct RunFacts {
    std::size_t records = 0; // acknowledged
    std::size_t total = 0;   // in the file
    std::uint64_t bytes = 0; // of the file, in the records acknowledged
    double seconds = 0;      // from the first record sent to the end
    std::size_t resends = 0;
    std::string sha256{}; // of the file

    double recordsPerSecond() const { return seconds > 0 ? double(records) / seconds : 0.0; }
};

// How one unit's command ended.
struct UnitResult {
    std::string command{}; // "program", "capture", ...
    std::string unit{};    // its key, or the text named when it was not found
    ExitCode exit = ExitCode::Success;
    std::vector<std::string> lines{};   // the log lines, in the window's wording
    std::optional<StatusReply> reply{}; // the answer that ended it
    std::optional<RunFacts> facts{};    // program
    std::optional<bool> reset{};        // program --reset: whether the reset after the run was answered
    std::optional<Reason> reason{};     // of a failure, where its exit code alone does not tell
};

// One unit's progress through its records.
struct UnitProgress {
    std::string_view unit;
    std::size_t records;
    std::size_t total;
    double recordsPerSecond;
};

// What the start event names.
struct RunStart {
    std::string command{};
    std::string address{};                 // empty: a command that sends nothing
    std::vector<std::string> interfaces{}; // as named; empty: the system chooses
    bool allInterfaces = false;
    std::string config{};                    // the INI file read; empty: none
    std::string lockDirectory{};             // where the units are locked; empty: none is taken
    const FirmwareImageFile* file = nullptr; // program's
};

// The units a run reported: located, or ended by a result.
struct Tally {
    std::size_t located = 0;
    std::size_t ok = 0;
    std::size_t failed = 0;
    std::size_t interrupted = 0;

    std::size_t units() const { return located + ok + failed + interrupted; }
};

// One unit's line of the program command's summary: the key it is shown by,
// and how its run ended.
struct SummaryRow {
    std::string_view key;
    const UnitResult* result;
};

} // namespace vel::ctl
