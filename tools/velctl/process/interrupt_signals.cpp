#include "process/interrupt_signals.h"

#include <csignal>

namespace vel::ctl {

ExitCode InterruptExit(int signal) { return signal == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted; }

std::string InterruptMessage(int signal) { return signal == SIGTERM ? "interrupted by SIGTERM" : "interrupted by SIGINT"; }

} // namespace vel::ctl
