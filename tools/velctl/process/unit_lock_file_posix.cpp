// Unit locks on POSIX systems: flock on files in a directory private to
// the user.
#include "process/unit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands/exit_code.h"

namespace vel::ctl {
namespace {

[[noreturn]] void failDirectory(const std::filesystem::path& directory, const std::string& why)
{
    throw Failure(ExitCode::Io, "lock directory " + directory.string() + " " + why);
}

// Makes the directory if needed and refuses one that another user could
// change: someone else's, a symbolic link, or writable by group or others.
void makePrivate(const std::filesystem::path& directory)
{
    // A directory that already exists is accepted here and judged below like a new one.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        failDirectory(directory, std::string("cannot be made: ") + std::strerror(errno));
    struct stat status {};
    // lstat does not follow a link, so a symbolic link shows up as one and fails the directory
    // test even if its target would pass.
    if (::lstat(directory.c_str(), &status) != 0)
        failDirectory(directory, std::string("cannot be read: ") + std::strerror(errno));
    // Any permission bit for group or others refuses the directory, reading included: mode 0750
    // leaves 050 under the mask.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        failDirectory(directory, "is not a directory private to this user");
}

// The text is only a hint for the message; the flock decides who holds the unit. "4711" gives
// "velctl process 4711". A file still empty, because its holder has locked it but not yet written,
// gives the general wording. The last byte of the zeroed buffer is never filled, so strtol finds
// an end.
std::string holderOf(int fd)
{
    char text[32] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    const long pid = length > 0 ? std::strtol(text, nullptr, 10) : 0;
    return pid > 0 ? "velctl process " + std::to_string(pid) : "another velctl process";
}

} // namespace

UnitLocks::UnitLocks(std::filesystem::path directory) : directory_(std::move(directory))
{
    makePrivate(directory_);
}

// Closing the descriptor releases its flock. The files themselves stay, and a later run opens them
// again.
UnitLocks::~UnitLocks()
{
    for (const std::intptr_t fd : files_)
        ::close(static_cast<int>(fd));
}

std::optional<std::string> UnitLocks::lockFile(const std::filesystem::path& path, const std::string& what)
{
    // A file left by an earlier run is no obstacle, since the lock and not the file's existence
    // marks a busy unit. O_CLOEXEC keeps a program started from here from inheriting the
    // descriptor and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Failure(ExitCode::Io, "cannot open lock file " + path.string() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as reading the holder and closing the file may change errno.
        const int error = errno;
        std::string busy = error == EWOULDBLOCK ? what + " is busy: " + holderOf(fd) + " holds it"
                                                : "cannot lock " + path.string() + ": " + std::strerror(error);
        ::close(fd);
        if (error != EWOULDBLOCK)
            throw Failure(ExitCode::Io, busy);
        return busy;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Written only once the lock is held, so a loser never overwrites the holder's number.
    // Truncating first removes the rest of a longer old one.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        ::close(fd);
        throw Failure(ExitCode::Io, "cannot write lock file " + path.string() + ": " + std::strerror(errno));
    }
    // From here the open descriptor is the lock; it must stay open until the destructor.
    files_.push_back(fd);
    return std::nullopt;
}

std::filesystem::path DefaultLockDirectory()
{
    // A relative value is ignored, as it would name a different directory for each working
    // directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "velctl";
    // The fallback directories are shared by all users, so the user id keeps their lock
    // directories apart.
    const std::string name = "velctl-" + std::to_string(::geteuid());
    if (::access("/run/lock", W_OK) == 0)
        return std::filesystem::path("/run/lock") / name;
    return std::filesystem::path("/tmp") / name;
}

} // namespace vel::ctl
