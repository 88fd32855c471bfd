#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "vocabulary/reason.h"

namespace vel::ctl {

// The process's exit status; documented in --help and the README.
enum class ExitCode : int {
    Success = 0,
    Unexpected = 1,    // an internal failure not covered below
    Usage = 2,         // bad arguments: unknown option, malformed UNIT or address
    NoSuchUnit = 3,    // a named unit did not answer the locate
    Timeout = 4,       // a unit stopped answering
    UnitError = 5,     // a unit reported an error (not in loader mode, record error)
    Io = 6,            // a file that cannot be read, a send the network refused
    UnitBusy = 7,      // another velctl process holds the unit
    Interference = 8,  // evidence of another master or a second source for the unit
    OutputFailed = 9,  // the results could not be written (stdout closed, gone or full)
    HungUp = 129,      // SIGHUP: 128 + its number, as shells report it
    Interrupted = 130, // SIGINT
    Terminated = 143,  // SIGTERM
};

constexpr int code(ExitCode exit) { return static_cast<int>(exit); }

constexpr bool IsInterruption(ExitCode exit)
{
    return exit == ExitCode::HungUp || exit == ExitCode::Interrupted || exit == ExitCode::Terminated;
}

// The reason a failure with `exit` has when its producer names none.
Reason ReasonOf(ExitCode exit);

// Ends the command with a one-line message and its exit code; `unit` is the
// unit it is about (its key, or the text it was named by; empty: none), and
// `reason` why, where the exit code alone does not tell.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode exit, const std::string& message, std::string unit = {}, std::optional<Reason> reason = {})
        : std::runtime_error(message), exit_(exit), unit_(std::move(unit)), reason_(reason)
    {
    }
    ExitCode exit() const { return exit_; }
    const std::string& unit() const { return unit_; }
    Reason reason() const { return reason_ ? *reason_ : ReasonOf(exit_); }

private:
    ExitCode exit_;
    std::string unit_;
    std::optional<Reason> reason_;
};

} // namespace vel::ctl
