#pragma once

#include <string>

#include "vocabulary/exit_code.h"

namespace vel::ctl {

// SIGINT, SIGTERM and SIGHUP ask the running command to stop: the handler
// only notes the first of them, and the exchange loop, which waits at most
// 100 ms at a time, ends the command in order.  A second signal of the same
// kind ends the process at once; one of another kind changes nothing, so the
// exit code and the events name the first.  SIGPIPE is ignored: a lost
// stdout is reported by Output and ends no run.
void CatchInterruptSignals();

// The signal that asked to stop; 0 while none has.
int InterruptSignal();

// The exit code for `signal`: 128 + its number (129 for SIGHUP, 130 for
// SIGINT, 143 for SIGTERM).
ExitCode InterruptExit(int signal);

// "interrupted by SIGINT"
std::string InterruptMessage(int signal);

} // namespace vel::ctl
