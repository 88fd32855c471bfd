#pragma once

#include <stdexcept>
#include <string>

namespace vel::ctl {

// The process's exit status; documented in --help and the README.
enum class ExitCode : int {
    Success = 0,
    Unexpected = 1,  // an internal failure not covered below
    Usage = 2,       // bad arguments: unknown option, malformed UNIT or address
    NoSuchUnit = 3,  // a named unit did not answer the locate
    Timeout = 4,     // a unit stopped answering
    UnitError = 5,   // a unit reported an error (not in loader mode, record error)
    Io = 6,          // a file that cannot be read, a send the network refused
};

constexpr int code(ExitCode exit) { return static_cast<int>(exit); }

// Ends the command with a one-line message and its exit code.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode exit, const std::string& message) : std::runtime_error(message), exit_(exit) {}
    ExitCode exit() const { return exit_; }

private:
    ExitCode exit_;
};

} // namespace vel::ctl
