#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
    void BProgramClick();

    // The unit's acknowledgement of a record (reply type 4 from the current
    // target), also when no run is active.
    void Acknowledge(const StatusReply& reply);

    bool FileOpen() const { return file_.isOpen(); }
    const std::string& SourceFileName() const { return sourceFileName_; }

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
    // Ends the run: the file closes and the unit's lock is released.
    void closeFile();

    OperationContext context_;
    FileChooser& chooser_;
    CommandAvailability& availability_;
    TargetSelection& selection_;
    std::string sourceFileName_;
    FirmwareFile file_;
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
