#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "operations/command_availability.h"
#include "operations/file_chooser.h"
#include "operations/firmware_file.h"
#include "operations/operation_context.h"
#include "operations/target_selection.h"

namespace vel {

// Where a programming run stands.  Program moves Idle or an ended run to
// Starting, and Starting to Waiting once the first record is out (or to an
// end when it cannot start).  Waiting is left only through the run's one end
// path, to Complete, Failed or Aborted; an ended run stays so until the next
// Program.
enum class RunPhase { Idle, Starting, Waiting, Complete, Failed, Aborted };

// File and Program: a firmware file sent record by record, each waiting for
// the unit's acknowledgement.  An unacknowledged record is sent again after
// 500 ms, up to four times; the fifth time-out fails the run.  A copy whose
// send fails counts as lost: the next time-out sends it again.
class ProgrammingRun {
public:
    ProgrammingRun(OperationContext context, FileChooser& chooser, CommandAvailability& availability,
                   TargetSelection& selection)
        : context_(context), chooser_(chooser), availability_(availability), selection_(selection)
    {
    }

    // File: the dialog, then the file it names (none when cancelled).
    // While a run loads the dialog does not open: the file being loaded
    // stays the one the File field names.
    void BSourceClick();
    // A file dropped on the window: taken as if chosen in the dialog when it
    // is a "*.cry" file (any letter case) and not empty.
    void SourceFileDropped(const std::string& path);
    void BProgramClick();

    // Ends a waiting run as an abort does, with `line` in the log: the file
    // closed and the commands set from the run's unit's last status.  Does
    // nothing when no run is going.
    void Abort(std::string_view line);

    // The unit's acknowledgement of a record (reply type 4 from the current
    // target), also when no run is active.
    void Acknowledge(const StatusReply& reply);

    RunPhase phase() const { return phase_; }
    bool FileOpen() const { return phase_ == RunPhase::Starting || phase_ == RunPhase::Waiting; }
    // Of the record waited for: how many copies of it went out (1 to 5).
    int copy() const { return RetryCount + 1; }
    const std::string& SourceFileName() const { return context_.state.SourceFileName; }
    // The key of the unit the run is bound to ("1A07"); empty when none.
    std::string unitKey() const;

    struct Progress {
        std::uint64_t acknowledged = 0;
        std::uint64_t total = 0;
    };
    Progress progress() const { return progress_; }

private:
    bool startRun();
    // `SendRecord`: the record buffer to the run's unit, as command 4.
    void SendRecord();
    // A copy sent again; when the send fails the copy counts as lost.
    void resendRecord();
    void ProgramSupervisor();
    void sendNextRecord();
    bool refusedDuringRun();
    void takeSourceFile(std::optional<std::string> chosen);
    // The commands from the status of the unit the list names, else of the
    // run's unit, else from 0.
    void applyEndStatus();
    // The one way a run ends: the timer stopped, the file closed, the unit
    // the run locked released, then `lines` in the log.
    void endRun(RunPhase end, std::initializer_list<std::string_view> lines);
    // Ends a run whose read or send failed, as an abort.
    void endOnError(const std::exception& error);

    OperationContext context_;
    FileChooser& chooser_;
    CommandAvailability& availability_;
    TargetSelection& selection_;
    RunPhase phase_ = RunPhase::Idle;
    // Keeps its content between reads and runs: a short last read leaves the
    // previous record's tail behind its new bytes, as the units expect.
    Record RecordBuffer{};
    int RetryCount = 0;
    // The table index of the unit the run started with (-1: none selected).
    // Every record of the run goes there, whatever the list's text becomes
    // meanwhile: the operator's choice must not send the rest of an image to
    // a second unit.
    int runTarget_ = -1;
    // The number under which the current record last went out, if it did.
    std::optional<std::uint16_t> recordSequence_;
    Progress progress_;
};

} // namespace vel
