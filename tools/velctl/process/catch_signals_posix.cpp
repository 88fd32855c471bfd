// SIGINT and SIGTERM caught through sigaction.
#include "process/interrupt_signals.h"

#include <signal.h>

#include <csignal>

namespace vel::ctl {
namespace {

volatile std::sig_atomic_t caught = 0;

void note(int signal) { caught = signal; }

} // namespace

void CatchInterruptSignals()
{
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for a datagram returns at once.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() { return caught; }

} // namespace vel::ctl
