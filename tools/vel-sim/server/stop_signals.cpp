/*
 * Turns SIGINT and SIGTERM into a signalfd that becomes readable while one is pending; the
 * destructor closes it.
 */
#include "server/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vel::sim {

StopSignals::StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked signals stay pending for fd_ to report; unblocked, their default action would end
    // the process.
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw std::runtime_error(std::string("cannot block SIGINT and SIGTERM: ") + std::strerror(errno));
    fd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(std::string("cannot watch SIGINT and SIGTERM: ") + std::strerror(errno));
}

StopSignals::~StopSignals() { ::close(fd_); }

} // namespace vel::sim
