/*
 * Turns a signal into an ordinary Qt call through a pipe kept in file-level state: the constructor
 * opens it before installing the handlers, and readSignal drains it.
 */
#include "close_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace vel {
namespace {

int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP};

void writeSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = savedErrno;
}

} // namespace

CloseOnSignal::CloseOnSignal(std::function<void(int signal)> onSignal) : onSignal_(std::move(onSignal))
{
    // Non-blocking, so a full pipe cannot stall the handler and readSignal's loop ends once the
    // pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignal::readSignal);
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal()
{
    if (notifier_ == nullptr)
        return;
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

void CloseOnSignal::readSignal()
{
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1) {
        // Later bytes are still drained, or the notifier would keep firing: SIGTERM then SIGHUP
        // calls onSignal_ once, with SIGTERM.
        if (received_ != 0)
            continue;
        received_ = number;
        onSignal_(number);
    }
}

} // namespace vel
