/*
 * Opens a trace file and empties it, provided it is new, empty or begins like a pcap file. The
 * checks work on the open descriptor, and a refusal is gathered as text so that one place closes
 * the file and throws.
 */
#include "trace/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace vel {
namespace {

// The first four bytes of a pcap file, in either byte order, with
// microsecond or nanosecond time stamps.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kPcapMagics{{
    {0xD4, 0xC3, 0xB2, 0xA1},
    {0xA1, 0xB2, 0xC3, 0xD4},
    {0x4D, 0x3C, 0xB2, 0xA1},
    {0xA1, 0xB2, 0x3C, 0x4D},
}};

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason)
{
    throw TraceError("cannot write the trace " + path.string() + ": " + reason);
}

bool holdsTrace(int fd)
{
    std::array<std::uint8_t, 4> start{};
    // A file shorter than four bytes ends here. pread leaves the file offset at 0, where the
    // caller's writing starts.
    if (::pread(fd, start.data(), start.size(), 0) != static_cast<ssize_t>(start.size()))
        return false;
    for (const auto& magic : kPcapMagics) {
        if (start == magic)
            return true;
    }
    return false;
}

} // namespace

int OpenTraceFile(const std::filesystem::path& path)
{
    // Without O_TRUNC, old content survives until it has been checked; holdsTrace needs the read
    // access.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        fail(path, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    struct stat status {};
    std::string refusal;
    // Each test runs only if those before it passed. Truncation comes last, so a file refused by a
    // check keeps its content.
    if (::fstat(fd, &status) != 0)
        refusal = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        refusal = "it is not a regular file";
    else if (status.st_size != 0 && !holdsTrace(fd))
        refusal = "it exists and is not a packet trace";
    else if (::ftruncate(fd, 0) != 0)
        refusal = std::strerror(errno);
    if (!refusal.empty()) {
        ::close(fd);
        fail(path, refusal);
    }
    return fd;
}

} // namespace vel
