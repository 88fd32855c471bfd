#pragma once

#include "commands/command_line.h"
#include "output/output.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {

// Each command runs to its end and returns the exit code; a failure before a
// unit's run has begun is thrown as Failure.  The start event has been
// written before, except for program.
ExitCode RunLocate(const Invocation& invocation, Output& output);
// locate with --interface or --all-interfaces: each unit with its interface.
ExitCode RunInterfaceLocate(const Invocation& invocation, Output& output);
// interfaces: this host's IPv4 interfaces; sends nothing.
ExitCode RunInterfaces(const Invocation& invocation, Output& output);
ExitCode RunCapture(const Invocation& invocation, Output& output);
// `terminal`: stdout is a terminal, so progress is drawn as a bar.  Writes
// `start` once it has opened the file, naming it.
ExitCode RunProgram(const Invocation& invocation, RunStart start, Output& output, bool terminal);
// erase, reset and set-ip: one request, one answer.
ExitCode RunAnswerCommand(const Invocation& invocation, Output& output);

} // namespace vel::ctl
