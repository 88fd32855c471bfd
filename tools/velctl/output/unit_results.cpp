/*
 * Turns the state of a finished or stopped exchange into a UnitResult: exit code, reason, lines to
 * print and, for a program run, its facts. The answer, capture and program builders test for
 * interference before anything else, so it outranks a time-out or a good reply. AddReset,
 * InterruptedBeforeReset and BlameRefusedSend amend a result built earlier, so they come after the
 * builder. The exchanges are only read here; nothing is sent.
 */
#include "output/unit_results.h"

#include <algorithm>

#include "output/run_texts.h"
#include "process/interrupt_signals.h"
#include "protocol/hex.h"
#include "protocol/status_report.h"

namespace vel::ctl {
namespace {

// Both views point at string literals, so they outlive the call that returns them.
struct AnswerTexts {
    std::string_view answered; // the line before the unit's report; empty for none
    std::string_view noAnswer;
};

AnswerTexts textsOf(wire::Command request)
{
    // A command without a case of its own gets the full erase's texts, so a new command needs a
    // case here if those would be wrong for it.
    switch (request) {
    case wire::Command::Reset: return {"", "ERROR - No response to reset command"};
    case wire::Command::SetIpAddress: return {"", "ERROR - No response to set IP address command"};
    case wire::Command::EraseProgramMemory: return {"PGM Memory Only Erased", "ERROR - No response to ERASE command"};
    case wire::Command::EraseDataMemory: return {"EEPROM Erased", "ERROR - No response to ERASE command"};
    default: break;
    }
    return {"Device Erased", "ERROR - No response to ERASE command"};
}

// A run ended on evidence of another master or a second source.
bool interfered(UnitResult& result, const Exchange& exchange)
{
    // Without evidence the result is left untouched and the caller goes on to judge the outcome
    // itself.
    const auto& seen = exchange.interference();
    if (!seen)
        return false;
    result.exit = ExitCode::Interference;
    result.reason = seen->kind == Interference::Kind::AnotherMaster ? Reason::AnotherMaster : Reason::SecondSource;
    // Appended, not assigned: ProgramResult adds its own stop line after this one.
    result.lines.push_back(seen->seen);
    return true;
}

} // namespace

UnitResult AnswerResult(std::string_view command, wire::Command request, const AnswerExchange& exchange)
{
    const AnswerTexts texts = textsOf(request);
    UnitResult result{.command = std::string(command), .unit = TargetKey(exchange.unit())};
    // Set before the interference test, so a reply that did arrive stays in the result even when
    // the run is failed for interference.
    result.reply = exchange.reply();
    if (interfered(result, exchange))
        return result;
    if (!exchange.reply()) {
        result.exit = ExitCode::Timeout;
        result.lines.emplace_back(texts.noAnswer);
        return result;
    }
    // Reset and set-ip have no line of their own, so their result starts directly with the status
    // report. AddReset relies on this when it copies these lines.
    if (!texts.answered.empty())
        result.lines.emplace_back(texts.answered);
    for (std::string& line : StatusReportLines(*exchange.reply()))
        result.lines.push_back(std::move(line));
    return result;
}

RunFacts FactsOf(const ProgrammingStream* stream, const FirmwareImageFile& file, TimePoint now)
{
    // Known from the file alone, so a run that never began still reports its total and hash.
    RunFacts facts{.total = file.records(), .sha256 = file.sha256()};
    if (!stream)
        return facts;
    facts.records = stream->acknowledged();
    // The last record may reach past the end of the file, so the count is capped at the file's
    // size. Were a record 64 bytes, a 150-byte file would take 3 records: 192 is cut to 150. The
    // product is formed in 64 bits so that it cannot wrap in a narrower type.
    facts.bytes = std::min<std::uint64_t>(std::uint64_t{facts.records} * wire::kRecordSize, file.bytes());
    facts.seconds = std::chrono::duration<double>(stream->elapsed(now)).count();
    facts.resends = stream->resends();
    return facts;
}

UnitResult InterruptedResult(const std::string& unit, RunFacts facts, int signal, SentBeforeStop sent)
{
    UnitResult result{.command = "program", .unit = unit, .exit = InterruptExit(signal)};
    switch (sent) {
    case SentBeforeStop::Records:
        result.lines.push_back("interrupted after " + std::to_string(facts.records) + " of " +
                               std::to_string(facts.total) +
                               " records: the unit holds a partial image; program it again");
        break;
    case SentBeforeStop::Erase:
        result.lines.push_back("interrupted before the first record, after the erase was sent: the unit's program "
                               "memory may be empty; program it again");
        break;
    case SentBeforeStop::Nothing:
        result.lines.push_back("interrupted before the first record: nothing was written to the unit");
        break;
    }
    // Moved only after the switch, whose text for a partial image still reads the counts.
    result.facts = std::move(facts);
    return result;
}

void AddReset(UnitResult& result, const AnswerExchange& reset, bool report)
{
    UnitResult answer = AnswerResult("reset", wire::Command::Reset, reset);
    // The unit counts as reset only if it answered without interference; the flag is set to false,
    // not left unset, on failure.
    result.reset = answer.exit == ExitCode::Success;
    if (!*result.reset) {
        result.exit = answer.exit;
        // AnswerResult adds a line on both of its failing paths, so front() exists here. The run's
        // own lines stay, with the failure after them.
        result.lines.push_back(std::move(answer.lines.front()));
        return;
    }
    // The reply to the reset replaces the one from the end of the run, being the newer state of
    // the unit.
    result.reply = std::move(answer.reply);
    result.lines.emplace_back("Unit Reset");
    if (report)
        result.lines.insert(result.lines.end(), answer.lines.begin(), answer.lines.end());
}

UnitResult InterruptedBeforeReset(UnitResult result, int signal)
{
    result.exit = InterruptExit(signal);
    result.reset = false;
    // Assigned, not appended: the lines of the successful run are dropped, so this is the only one
    // printed.
    result.lines = {"interrupted before its reset: the unit holds the whole file; reset it"};
    return result;
}

UnitResult CaptureResult(const CaptureExchange& capture, Duration limit)
{
    UnitResult result{.command = "capture", .unit = TargetKey(capture.unit())};
    // Kept even when loader mode was not reached, so the result still carries the last thing the
    // unit said, if anything.
    result.reply = capture.lastReply();
    if (interfered(result, capture))
        return result;
    if (capture.captured()) {
        // The dereference relies on a captured unit having a last reply.
        result.lines = StatusReportLines(*capture.lastReply());
        return result;
    }
    result.exit = ExitCode::Timeout;
    result.lines.push_back("ERROR - " + result.unit + " did not report loader mode within " + SecondsText(limit) +
                           " s");
    return result;
}

void BlameRefusedSend(UnitResult& result, const std::string* refusal)
{
    // Interference, record errors and other exits keep their own cause; only a silence can be
    // explained by a refused send.
    if (result.exit != ExitCode::Timeout || refusal == nullptr)
        return;
    result.exit = ExitCode::Io;
    result.reason = Reason::SendFailed;
    // The time-out line stays, as the second line, behind its cause.
    result.lines.insert(result.lines.begin(), "ERROR - requests not sent: " + *refusal);
}

UnitResult ProgramResult(const ProgrammingStream& stream, FileRecords& records, const FirmwareImageFile& file,
                         bool report, TimePoint now)
{
    UnitResult result{.command = "program", .unit = TargetKey(stream.unit()), .exit = ExitOf(stream.outcome())};
    result.facts = FactsOf(&stream, file, now);
    if (interfered(result, stream)) {
        result.lines.push_back("ERROR - stopped after " + std::to_string(stream.acknowledged()) + " of " +
                               std::to_string(stream.total()) +
                               " records: the unit may hold a wrong image; program it again");
        return result;
    }
    // The hash is compared only after a complete run, since a run cut short has not passed all
    // records through it. The exit set from the outcome is then replaced.
    if (stream.outcome() == ProgrammingStream::Outcome::Complete && !records.matchesFile()) {
        result.exit = ExitCode::Io;
        result.lines.push_back("ERROR - firmware file " + file.path() +
                               " changed during the run: the unit holds neither version; program it again");
        return result;
    }
    if (stream.outcome() == ProgrammingStream::Outcome::NotInLoaderMode)
        result.reason = Reason::NotInLoaderMode;
    else if (stream.outcome() == ProgrammingStream::Outcome::RecordError)
        result.reason = Reason::RecordError;
    // After a time-out the result carries no reply and no report, even if asked for one, as there
    // is no closing answer to show.
    const bool answered = stream.outcome() != ProgrammingStream::Outcome::Timeout;
    if (answered)
        result.reply = stream.finalReply();
    for (std::string_view line : OutcomeLines(stream.outcome(), stream.finalReply().status()))
        result.lines.emplace_back(line);
    if (answered && report) {
        for (std::string& line : StatusReportLines(stream.finalReply()))
            result.lines.push_back(std::move(line));
    }
    return result;
}

} // namespace vel::ctl
