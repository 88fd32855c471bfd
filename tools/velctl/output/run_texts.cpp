/*
 * Maps the outcome of a programming stream to the lines shown for it and to the exit code of the
 * command.
 */
#include "output/run_texts.h"

#include "protocol/programming_texts.h"

namespace vel::ctl {
namespace {

namespace text = programming_text;
using Outcome = ProgrammingStream::Outcome;

} // namespace

std::string ProgrammingFromLine(std::string_view path)
{
    std::string line(text::kFrom);
    line += path;
    return line;
}

// Only a record error leaves the switch, as its list depends on the status word: the error, its
// reasons, then the abort. Two reasons make four lines.
std::vector<std::string_view> OutcomeLines(Outcome outcome, std::uint16_t status)
{
    switch (outcome) {
    case Outcome::Running: return {};
    case Outcome::Complete: return {text::kComplete};
    case Outcome::NotInLoaderMode: return {text::kNotInLoaderMode, text::kAborted};
    case Outcome::Timeout: return {text::kCommsTimeout};
    case Outcome::RecordError: break;
    }
    std::vector<std::string_view> lines{text::kRecordError};
    for (std::string_view reason : RecordErrorReasons(status))
        lines.push_back(reason);
    lines.push_back(text::kAborted);
    return lines;
}
// Running is no end of a run, so it gives Unexpected, as does a value outside the enum.
ExitCode ExitOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Complete: return ExitCode::Success;
    case Outcome::Timeout: return ExitCode::Timeout;
    case Outcome::NotInLoaderMode:
    case Outcome::RecordError: return ExitCode::UnitError;
    case Outcome::Running: break;
    }
    return ExitCode::Unexpected;
}

} // namespace vel::ctl
