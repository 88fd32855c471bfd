#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/programming_stream.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {

// The first line of a programming run: "Programming from " and the path.
std::string ProgrammingFromLine(std::string_view path);

// The lines that end a programming run, in the window's wording: the
// outcome, and for an abort its reasons from the status word.
std::vector<std::string_view> OutcomeLines(ProgrammingStream::Outcome outcome, std::uint16_t status);

ExitCode ExitOf(ProgrammingStream::Outcome outcome);

} // namespace vel::ctl
