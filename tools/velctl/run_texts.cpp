/*
 * Puts the end of a programming stream into words and into an exit code. OutcomeLines and ExitOf
 * switch on the same outcome, so a new outcome needs a case in both.
 */
#include "run_texts.h"

#include <array>
#include <utility>

namespace vel::ctl {
namespace {

namespace bit = wire::status;
using Outcome = ProgrammingStream::Outcome;

constexpr std::string_view kAborted = "  Programming Aborted";

// The reasons of a record error, in the order they are written.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 4> kRecordErrorReasons{{
    {bit::kFrameLengthError, "  record frame length error"},
    {bit::kFramingError, "  record framing error"},
    {bit::kChecksumError, "  record checksum error"},
    {bit::kMissingType4, "  missing Type 4 record"},
}};

} // namespace

std::string ProgrammingFromLine(std::string_view path)
{
    std::string line = "Programming from ";
    line += path;
    return line;
}

// The status matters only for a record error. The views returned point at string literals, so they
// stay valid after the call.
std::vector<std::string_view> OutcomeLines(Outcome outcome, std::uint16_t status)
{
    switch (outcome) {
    case Outcome::Running: return {};
    case Outcome::Complete: return {"Programming Complete"};
    case Outcome::NotInLoaderMode: return {"ERROR - System not in Loader Mode", kAborted};
    case Outcome::Timeout: return {"FAILED - Comms Timeout Error Programming VEL"};
    case Outcome::RecordError: break;
    }
    std::vector<std::string_view> lines{"ERROR - Error during Programming"};
    // One line for each bit that is set: a status with the checksum and missing Type 4 bits gives
    // four lines, the heading, two reasons and the abort line. With none of the four bits set,
    // only the heading and the abort line remain.
    for (const auto& [mask, reason] : kRecordErrorReasons) {
        if (status & mask)
            lines.push_back(reason);
    }
    lines.push_back(kAborted);
    return lines;
}

ExitCode ExitOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Complete: return ExitCode::Success;
    case Outcome::Timeout: return ExitCode::Timeout;
    case Outcome::NotInLoaderMode:
    case Outcome::RecordError: return ExitCode::UnitError;
    // A stream that is still running has no exit code of its own, so asking too early yields
    // Unexpected.
    case Outcome::Running: break;
    }
    return ExitCode::Unexpected;
}

} // namespace vel::ctl
