#include "operations/programming_run.h"

#include <exception>

#include "diagnostics/diagnostics.h"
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

void logRecordErrors(OperatorWindow& window, std::uint16_t status)
{
    window.LogLine(text::kRecordError);
    for (std::string_view reason : RecordErrorReasons(status))
        window.LogLine(reason);
    window.LogLine(text::kAborted);
}

} // namespace

void ProgrammingRun::BSourceClick()
{
    forgetSourceFile();
    takeSourceFile(chooser_.chooseFirmwareFile());
}

void ProgrammingRun::SourceFileDropped(const std::string& path)
{
    forgetSourceFile();
    takeSourceFile(path);
}

void ProgrammingRun::forgetSourceFile()
{
    sourceFileName_.clear();
    context_.window.setSourceText("");
    context_.state.FileSelected = false;
}

void ProgrammingRun::takeSourceFile(std::optional<std::string> chosen)
{
    if (chosen) {
        sourceFileName_ = std::move(*chosen);
        context_.state.FileSelected = true;
        context_.controls.setControlEnabled(Control::Program, context_.state.Captured);
    }
    context_.window.setSourceText(sourceFileName_);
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

    FirmwareFile& file = context_.state.firmware;
    if (!file.open(sourceFileName_)) {
        context_.window.LogLine("File " + sourceFileName_ + " not found");
        return;
    }
    progress_ = {0, (file.size() + wire::kRecordSize - 1) / wire::kRecordSize};

    if (file.read(RecordBuffer) == 0) {
        closeFile();
        context_.window.LogLine("Error accessing file " + sourceFileName_);
        return;
    }
    if (const auto unit = SelectedUnit(context_); unit && !HoldUnit(context_, *unit)) {
        file.close();
        return;
    }
    context_.window.LogLine(std::string(text::kFrom) + sourceFileName_);
    runTarget_ = context_.FindSelectedTarget();
    Diagnose(DiagnosticArea::Operations, [&] {
        return "run started: " + std::to_string(progress_.total) + " records to list entry " +
               std::to_string(runTarget_);
    });
    SendRecord();
    timer.start();
    RetryCount = 0;
    availability_.DisableCommands();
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

void ProgrammingRun::Acknowledge(const StatusReply& reply)
{
    // During a run only the answer to the current record's last copy moves
    // it on.  A type-4 reply that carries the number of another request (a
    // Locate or capture sent meanwhile, or a copy that could not be sent)
    // would otherwise release the next record with this one unacknowledged;
    // the supervision timer resends it instead.
    if (FileOpen() && reply.sequence() != recordSequence_)
        return;

    OperatorWindow& window = context_.window;
    const std::uint16_t status = reply.status();
    context_.timer.stop();

    switch (JudgeAcknowledgement(status)) {
    case AcknowledgeVerdict::NotInLoaderMode:
        window.LogLine(text::kNotInLoaderMode);
        window.LogLine(text::kAborted);
        selection_.ShowStatus(reply);
        closeFile();
        availability_.ApplyStatus(status);
        return;
    case AcknowledgeVerdict::RecordError:
        availability_.ApplyStatus(status);
        logRecordErrors(window, status);
        closeFile();
        selection_.ShowStatus(reply);
        return;
    case AcknowledgeVerdict::Accepted: break;
    }

    if (FileOpen()) {
        ++progress_.acknowledged;
        try {
            if (context_.state.firmware.read(RecordBuffer) > 0) {
                sendNextRecord();
                return;
            }
        } catch (const std::exception& error) {
            // A read or send failure ends the run where the operator sees it,
            // instead of leaving it waiting with the commands disabled.
            window.LogLine(std::string("ERROR - ") + error.what());
            window.LogLine(text::kAborted);
            closeFile();
            context_.timer.stop();
            availability_.ApplyStatus(status);
            return;
        }
    }
    window.LogLine(text::kComplete);
    selection_.ShowStatus(reply);
    closeFile();
    availability_.ApplyStatus(status);
    context_.ShowTargetIP();
}

void ProgrammingRun::sendNextRecord()
{
    SendRecord();
    context_.timer.setInterval(kSupervisionMs);
    context_.timer.start();
    RetryCount = 0;
    context_.ShowTargetIP();
}

void ProgrammingRun::ProgramSupervisor()
{
    SupervisionTimer& timer = context_.timer;
    timer.stop();
    ++RetryCount;
    Diagnose(DiagnosticArea::Operations, [&] {
        return "supervision timer fired: time-out " + std::to_string(RetryCount) + " of " +
               std::to_string(kMaxTimeouts);
    });
    if (RetryCount < kMaxTimeouts) {
        SendRecord();
        timer.setInterval(kSupervisionMs);
        timer.start();
        return;
    }
    context_.window.LogLine(text::kCommsTimeout);
    applyRunUnitStatus();
    closeFile();
}

void ProgrammingRun::Abort(std::string_view line)
{
    if (!FileOpen())
        return;
    context_.timer.stop();
    context_.window.LogLine(line);
    closeFile();
    applyRunUnitStatus();
}

// The run's unit, not the list's: another unit's report or the operator's
// choice may have moved the list, and its status must not enable Program for
// a unit the run never addressed.
void ProgrammingRun::applyRunUnitStatus()
{
    availability_.ApplyStatus(
        runTarget_ < 0 ? 0 : context_.channel().Targets.record(static_cast<std::size_t>(runTarget_)).status());
}

std::string ProgrammingRun::unitKey() const
{
    if (runTarget_ < 0)
        return {};
    return TargetKey(context_.channel().Targets.record(static_cast<std::size_t>(runTarget_)).targetId());
}

void ProgrammingRun::closeFile()
{
    const bool running = FileOpen();
    context_.state.firmware.close();
    if (running) {
        Diagnose(DiagnosticArea::Operations, [&] {
            return "run ended after " + std::to_string(progress_.acknowledged) + " of " +
                   std::to_string(progress_.total) + " records";
        });
        ReleaseUnit(context_);
    }
}

} // namespace vel
