// The console's Ctrl-C and Ctrl-Break (and its closing) caught through
// SetConsoleCtrlHandler: Ctrl-C counts as SIGINT, the others as SIGTERM.
// The handler runs on a thread of its own, so the note is atomic.
#include "process/interrupt_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace vel::ctl {
namespace {

std::atomic<int> caught{0};

BOOL WINAPI note(DWORD event)
{
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    int none = 0;
    // A second event of the same kind: the system's handler ends the process.
    return caught.compare_exchange_strong(none, signal) || none != signal ? TRUE : FALSE;
}

} // namespace

void CatchInterruptSignals() { ::SetConsoleCtrlHandler(note, TRUE); }

int InterruptSignal() { return caught.load(); }

} // namespace vel::ctl
