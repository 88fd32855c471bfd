/*
 * Turns finished exchanges into UnitResult values, which carry the exit code, the lines to show
 * and the unit's reply. Each builder takes one kind of exchange, apart from the one for an
 * interrupted run, which works from counts alone. Exchanges must have ended before they are passed
 * in, since their state is read once and copied.
 */
#include "unit_results.h"

#include "protocol/hex.h"
#include "protocol/status_report.h"
#include "interrupt_signals.h"
#include "run_texts.h"

namespace vel::ctl {
namespace {

struct AnswerTexts {
    std::string_view answered; // the line before the unit's report; empty for none
    std::string_view noAnswer;
};

// Commands without a case of their own get the texts for a full device erase, so a new command
// that is not an erase needs its own case.
AnswerTexts textsOf(wire::Command request)
{
    switch (request) {
    case wire::Command::Reset: return {"", "ERROR - No response to reset command"};
    case wire::Command::SetIpAddress: return {"", "ERROR - No response to set IP address command"};
    case wire::Command::EraseProgramMemory: return {"PGM Memory Only Erased", "ERROR - No response to ERASE command"};
    case wire::Command::EraseDataMemory: return {"EEPROM Erased", "ERROR - No response to ERASE command"};
    default: break;
    }
    return {"Device Erased", "ERROR - No response to ERASE command"};
}

} // namespace

UnitResult AnswerResult(std::string_view command, wire::Command request, const AnswerExchange& exchange)
{
    const AnswerTexts texts = textsOf(request);
    UnitResult result{.command = std::string(command), .unit = TargetKey(exchange.unit())};
    // Copied before the check, so that an empty reply in the result also shows that the unit did
    // not answer.
    result.reply = exchange.reply();
    if (!exchange.reply()) {
        result.exit = ExitCode::Timeout;
        result.lines.emplace_back(texts.noAnswer);
        return result;
    }
    if (!texts.answered.empty())
        result.lines.emplace_back(texts.answered);
    for (std::string& line : StatusReportLines(*exchange.reply()))
        result.lines.push_back(std::move(line));
    return result;
}

// The counts go into the text and into the fields: stopped after 12 of 240 records, the line says
// so and the summary can show "12/240 records". The exit code follows from the signal.
UnitResult InterruptedResult(const std::string& unit, std::size_t records, std::size_t total, int signal)
{
    UnitResult result{.command = "program", .unit = unit, .exit = InterruptExit(signal)};
    result.lines.push_back("interrupted after " + std::to_string(records) + " of " + std::to_string(total) +
                           " records: the unit holds a partial image; program it again");
    result.records = records;
    result.total = total;
    return result;
}

UnitResult CaptureResult(const CaptureExchange& capture, Duration limit)
{
    UnitResult result{.command = "capture", .unit = TargetKey(capture.unit())};
    // Kept on failure too: a unit may have answered without reaching loader mode, and its last
    // reply then stays with the time-out result.
    result.reply = capture.lastReply();
    if (capture.captured()) {
        result.lines = StatusReportLines(*capture.lastReply());
        return result;
    }
    result.exit = ExitCode::Timeout;
    result.lines.push_back("ERROR - " + result.unit + " did not report loader mode within " + SecondsText(limit) +
                           " s");
    return result;
}

// Works from the stream's outcome: the exit code and closing lines follow from it, and the record
// counts show how far the unit got, whether it failed or not.
UnitResult ProgramResult(const ProgrammingStream& stream, bool report)
{
    UnitResult result{.command = "program", .unit = TargetKey(stream.unit()), .exit = ExitOf(stream.outcome())};
    result.records = stream.acknowledged();
    result.total = stream.total();
    // A time-out ends the stream without storing a final reply, so neither a reply nor a report
    // may be taken from it. The status passed on below does no harm then, as the time-out line
    // does not depend on it.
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
