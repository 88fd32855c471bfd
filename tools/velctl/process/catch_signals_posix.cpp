// SIGINT, SIGTERM and SIGHUP caught through sigaction; SIGPIPE ignored.
#include "process/interrupt_signals.h"

#include <signal.h>

#include <csignal>

namespace vel::ctl {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caught = 0;

// The first stop signal is the one the run reports.  The handler blocks the
// other stop signals while it runs, so none can come between test and note.
void note(int signal)
{
    if (caught == 0)
        caught = signal;
}

} // namespace

void CatchInterruptSignals()
{
    // A reader that went away (velctl ... | head) must not end the run: the
    // write fails with EPIPE instead, and Output reports the lost output.
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    for (const int stop : kStopSignals)
        sigaddset(&action.sa_mask, stop);
    // No SA_RESTART: a wait for a datagram returns at once.  SA_RESETHAND:
    // a second signal of the same kind takes its default action.
    action.sa_flags = SA_RESETHAND;
    for (const int stop : kStopSignals)
        ::sigaction(stop, &action, nullptr);
}

int InterruptSignal() { return caught; }

} // namespace vel::ctl
