#include "operations/programming_run.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "operations/dropped_file.h"
#include "operations/unit_hold.h"
#include "protocol/control_request.h"
#include "protocol/hex.h"
#include "protocol/programming_texts.h"
#include "protocol/reply_decision.h"

namespace vel {
namespace {

constexpr int kSupervisionMs = 500;
// A record goes out once and is resent after each of the first four time-outs.
constexpr int kMaxTimeouts = 5;

namespace text = programming_text;

} // namespace

void ProgrammingRun::BSourceClick()
{
    if (refusedDuringRun())
        return;
    // The field is empty while the dialog is open: nothing is chosen then.
    takeSourceFile(std::nullopt);
    takeSourceFile(chooser_.chooseFirmwareFile());
}

void ProgrammingRun::SourceFileDropped(const std::string& path)
{
    if (refusedDuringRun())
        return;
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    // A size that cannot be read is left to Program, which reports the file.
    if (!unknown) {
        if (const auto refusal = DropRefusal(path, size)) {
            context_.window.LogLine(*refusal);
            return;
        }
        if (const auto warning = RecordFillWarning(path, size))
            context_.window.LogLine(*warning);
    }
    takeSourceFile(path);
}

bool ProgrammingRun::refusedDuringRun()
{
    if (!FileOpen())
        return false;
    context_.window.LogLine("File not changed: programming from " + SourceFileName() + " is under way");
    return true;
}

// Nothing chosen leaves nothing to load: Program is then disabled.
void ProgrammingRun::takeSourceFile(std::optional<std::string> chosen)
{
    LoaderState& state = context_.state;
    state.FileSelected = chosen.has_value();
    state.SourceFileName = chosen ? std::move(*chosen) : std::string();
    context_.controls.setControlEnabled(Control::Program, state.FileSelected && state.Captured);
    context_.window.setSourceText(state.SourceFileName);
}

void ProgrammingRun::BProgramClick()
{
    // Pressed again during a run (the availability rules may have enabled it),
    // the run ends as an abort does before the new one starts.
    Abort(text::kAborted);
    SupervisionTimer& timer = context_.timer;
    timer.stop();
    timer.setHandler([this] { ProgramSupervisor(); });
    timer.setInterval(kSupervisionMs);

    phase_ = RunPhase::Starting;
    try {
        if (!startRun())
            return;
    } catch (const std::exception&) {
        // The run that never got going ends here: file closed, unit released,
        // the timer stopped, and the line that closes "Programming from" once
        // that was written.  The error itself goes to the error box, and the
        // commands stay as they were, since none was disabled yet.
        if (phase_ == RunPhase::Waiting)
            endRun(RunPhase::Aborted, {text::kAborted});
        else
            endRun(RunPhase::Aborted, {});
        throw;
    }
    timer.start();
    RetryCount = 0;
    availability_.DisableCommands();
}

bool ProgrammingRun::startRun()
{
    FirmwareFile& file = context_.state.firmware;
    const std::string& name = SourceFileName();
    runTarget_ = context_.FindSelectedTarget();
    if (!file.open(name)) {
        endRun(RunPhase::Failed, {"File " + name + " not found"});
        return false;
    }
    progress_ = {0, (file.size() + wire::kRecordSize - 1) / wire::kRecordSize};

    if (file.read(RecordBuffer) == 0) {
        endRun(RunPhase::Failed, {"Error accessing file " + name});
        return false;
    }
    if (const auto unit = SelectedUnit(context_); unit && !HoldUnit(context_, *unit)) {
        // The unit of the command before stays held.
        file.close();
        endRun(RunPhase::Failed, {});
        return false;
    }
    context_.window.LogLine(std::string(text::kFrom) + name);
    Diagnose(DiagnosticArea::Operations, [&] {
        return "run started: " + std::to_string(progress_.total) + " records to list entry " +
               std::to_string(runTarget_);
    });
    RetryCount = 0;
    phase_ = RunPhase::Waiting;
    SendRecord();
    return true;
}

void ProgrammingRun::SendRecord()
{
    const std::size_t offset = context_.channel().BuildHeader(runTarget_);
    if (offset == 0) {
        recordSequence_.reset();
        return;
    }
    recordSequence_ = context_.channel().ControlSeq.lastIssued();
    context_.sendRequest(FinishRequest(context_.channel().Request, wire::Command::ProgramRecord, RecordBuffer));
    Diagnose(DiagnosticArea::Operations, [&] {
        return "record " + std::to_string(progress_.acknowledged + 1) + " of " + std::to_string(progress_.total) +
               " sent as request " + std::to_string(*recordSequence_);
    });
}

void ProgrammingRun::resendRecord()
{
    try {
        SendRecord();
    } catch (const std::exception& error) {
        // A link that flaps or a full send queue loses this copy like the
        // network would: no answer can carry its number.
        recordSequence_.reset();
        Diagnose(DiagnosticArea::Operations, [&] { return std::string("copy not sent: ") + error.what(); });
    }
}

void ProgrammingRun::Acknowledge(const StatusReply& reply)
{
    switch (phase_) {
    case RunPhase::Waiting:
        // Only the answer to the current record's last copy moves the run on.
        // A type-4 reply that carries the number of another request (a
        // Locate sent meanwhile, or a copy that could not be sent) would
        // otherwise release the next record with this one unacknowledged;
        // the supervision timer resends it instead.
        if (reply.sequence() != recordSequence_)
            return;
        break;
    case RunPhase::Failed:
    case RunPhase::Aborted:
        // A late or repeated answer of a run that did not complete: the unit
        // holds a partial image, so the answer is only the unit's report.
        selection_.ShowStatus(reply);
        availability_.ApplyStatus(reply.status());
        context_.ShowTargetIP();
        return;
    case RunPhase::Idle:
    case RunPhase::Starting:
    case RunPhase::Complete: break;
    }

    const std::uint16_t status = reply.status();
    context_.timer.stop();

    switch (JudgeAcknowledgement(status)) {
    case AcknowledgeVerdict::NotInLoaderMode:
        endRun(RunPhase::Failed, {text::kNotInLoaderMode, text::kAborted});
        selection_.ShowStatus(reply);
        availability_.ApplyStatus(status);
        return;
    case AcknowledgeVerdict::RecordError: {
        availability_.ApplyStatus(status);
        std::vector<std::string_view> lines{text::kRecordError};
        for (std::string_view reason : RecordErrorReasons(status))
            lines.push_back(reason);
        lines.push_back(text::kAborted);
        endRun(RunPhase::Failed, {});
        for (std::string_view line : lines)
            context_.window.LogLine(line);
        selection_.ShowStatus(reply);
        return;
    }
    case AcknowledgeVerdict::Accepted: break;
    }

    if (phase_ == RunPhase::Waiting) {
        ++progress_.acknowledged;
        try {
            if (context_.state.firmware.read(RecordBuffer) > 0) {
                sendNextRecord();
                return;
            }
        } catch (const std::exception& error) {
            // A read or send failure ends the run where the operator sees it,
            // instead of leaving it waiting with the commands disabled.
            endOnError(error);
            availability_.ApplyStatus(status);
            return;
        }
    }
    endRun(RunPhase::Complete, {text::kComplete});
    selection_.ShowStatus(reply);
    availability_.ApplyStatus(status);
    context_.ShowTargetIP();
}

void ProgrammingRun::sendNextRecord()
{
    RetryCount = 0;
    SendRecord();
    context_.timer.setInterval(kSupervisionMs);
    context_.timer.start();
    context_.ShowTargetIP();
}

void ProgrammingRun::ProgramSupervisor()
{
    SupervisionTimer& timer = context_.timer;
    timer.stop();
    if (phase_ != RunPhase::Waiting)
        return;
    ++RetryCount;
    Diagnose(DiagnosticArea::Operations, [&] {
        return "supervision timer fired: time-out " + std::to_string(RetryCount) + " of " +
               std::to_string(kMaxTimeouts);
    });
    if (RetryCount < kMaxTimeouts) {
        resendRecord();
        timer.setInterval(kSupervisionMs);
        timer.start();
        return;
    }
    endRun(RunPhase::Failed, {text::kCommsTimeout});
    applyEndStatus();
}

void ProgrammingRun::Abort(std::string_view line)
{
    if (phase_ != RunPhase::Waiting)
        return;
    endRun(RunPhase::Aborted, {line});
    applyEndStatus();
}

void ProgrammingRun::endOnError(const std::exception& error)
{
    endRun(RunPhase::Aborted, {std::string("ERROR - ") + error.what(), text::kAborted});
}

void ProgrammingRun::endRun(RunPhase end, std::initializer_list<std::string_view> lines)
{
    context_.timer.stop();
    FirmwareFile& file = context_.state.firmware;
    const bool fileWasOpen = file.isOpen();
    file.close();
    if (fileWasOpen) {
        Diagnose(DiagnosticArea::Operations, [&] {
            return "run ended after " + std::to_string(progress_.acknowledged) + " of " +
                   std::to_string(progress_.total) + " records";
        });
        ReleaseUnit(context_);
    }
    if (FileOpen())
        phase_ = end;
    for (std::string_view line : lines)
        context_.window.LogLine(line);
}

// The unit the list names: the run's unit, unless the operator chose another
// meanwhile, whose status then decides (Program goes to the list's unit).
void ProgrammingRun::applyEndStatus()
{
    int unit = context_.FindSelectedTarget();
    if (unit < 0)
        unit = runTarget_;
    availability_.ApplyStatus(unit < 0 ? 0
                                       : context_.channel().Targets.record(static_cast<std::size_t>(unit)).status());
}

std::string ProgrammingRun::unitKey() const
{
    if (runTarget_ < 0)
        return {};
    return TargetKey(context_.channel().Targets.record(static_cast<std::size_t>(runTarget_)).targetId());
}

} // namespace vel
