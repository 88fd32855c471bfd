#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "operations/command_availability.h"
#include "operations/file_chooser.h"
#include "operations/firmware_file.h"
#include "operations/operation_context.h"
#include "operations/target_selection.h"

namespace vel {

// File and Program: a firmware file sent record by record, each waiting for
// the unit's acknowledgement.  An unacknowledged record is sent again after
// 500 ms, up to four times; the fifth time-out fails the run.
class ProgrammingRun {
public:
    ProgrammingRun(OperationContext context, FileChooser& chooser, CommandAvailability& availability,
                   TargetSelection& selection)
        : context_(context), chooser_(chooser), availability_(availability), selection_(selection)
    {
    }

    void BSourceClick();
    // A file dropped on the window: taken as if chosen in the dialog.
    void SourceFileDropped(const std::string& path);
    void BProgramClick();

    // Ends a waiting run as an abort does, with `line` in the log: the file
    // closed and the commands set from the run's unit's last status.  Does
    // nothing when no run is going.
    void Abort(std::string_view line);

    // The unit's acknowledgement of a record (reply type 4 from the current
    // target), also when no run is active.
    void Acknowledge(const StatusReply& reply);

    bool FileOpen() const { return context_.state.FileOpen(); }
    const std::string& SourceFileName() const { return sourceFileName_; }
    // The key of the unit the run is bound to ("1A07"); empty when none.
    std::string unitKey() const;

    struct Progress {
        std::uint64_t acknowledged = 0;
        std::uint64_t total = 0;
    };
    Progress progress() const { return progress_; }

private:
    // `SendRecord`: the record buffer to the run's unit, as command 4.
    void SendRecord();
    void ProgramSupervisor();
    void sendNextRecord();
    void forgetSourceFile();
    void takeSourceFile(std::optional<std::string> chosen);
    // The commands from the run's unit's last status, or from 0 when the run
    // has no unit.
    void applyRunUnitStatus();
    // Ends the run: the file closes and the unit's lock is released.
    void closeFile();

    OperationContext context_;
    FileChooser& chooser_;
    CommandAvailability& availability_;
    TargetSelection& selection_;
    std::string sourceFileName_;
    // Keeps its content between reads and runs: a short last read leaves the
    // previous record's tail behind its new bytes, as the units expect.
    Record RecordBuffer{};
    int RetryCount = 0;
    // The table index of the unit the run started with (-1: none selected).
    // Every record of the run goes there, whatever the list's text becomes
    // meanwhile: a report of another unit or the operator's choice must not
    // send the rest of an image to a second unit.
    int runTarget_ = -1;
    // The number under which the current record last went out, if it did.
    std::optional<std::uint16_t> recordSequence_;
    Progress progress_;
};

} // namespace vel
