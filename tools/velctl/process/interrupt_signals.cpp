/*
 * Maps a noted signal to its exit code and message; SIGHUP is tested only where the platform
 * defines it, and any other signal but SIGTERM counts as SIGINT.
 */
#include "process/interrupt_signals.h"

#include <csignal>

namespace vel::ctl {

ExitCode InterruptExit(int signal)
{
#ifdef SIGHUP
    if (signal == SIGHUP)
        return ExitCode::HungUp;
#endif
    return signal == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted;
}

std::string InterruptMessage(int signal)
{
#ifdef SIGHUP
    if (signal == SIGHUP)
        return "interrupted by SIGHUP";
#endif
    return signal == SIGTERM ? "interrupted by SIGTERM" : "interrupted by SIGINT";
}

} // namespace vel::ctl
