/*
 * Asks the platform's C library whether standard output is attached to a terminal.
 */
#include "output/terminal.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace vel::ctl {

bool StdoutIsTerminal()
{
#ifdef _WIN32
    return ::_isatty(::_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

} // namespace vel::ctl
