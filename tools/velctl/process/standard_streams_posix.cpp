#include "process/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vel::ctl {

bool OpenClosedStandardStreams()
{
    bool stdoutClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        stdoutClosed |= fd == STDOUT_FILENO;
        // The lowest free number: this one, as those below it are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return stdoutClosed;
}

} // namespace vel::ctl
