// Unit locks on POSIX systems: flock on files in a directory that only this
// user or root can change.
#include "locks/unit_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vel {
namespace {

constexpr const char* kSharedDirectory = "/run/vel-loader";

[[noreturn]] void fail(const std::string& what) { throw LockError(what + ": " + std::strerror(errno)); }

// Makes the directory if needed and refuses one that another user could
// change: a symbolic link or no directory, someone else's (root's aside),
// writable by others, or writable by its group when not root's (the shared
// directory is root's, writable by its group).
void prepare(const std::filesystem::path& directory)
{
    std::error_code ignored;
    std::filesystem::create_directories(directory.parent_path(), ignored);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        fail("lock directory " + directory.string() + " cannot be made");
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        fail("lock directory " + directory.string() + " cannot be read");
    const bool owned = status.st_uid == ::geteuid() || status.st_uid == 0;
    const bool othersWrite = (status.st_mode & S_IWOTH) != 0 || ((status.st_mode & S_IWGRP) != 0 && status.st_uid != 0);
    if (!S_ISDIR(status.st_mode) || !owned || othersWrite)
        throw LockError("lock directory " + directory.string() + " could be changed by other users");
}

std::string holderOf(int fd)
{
    char text[64] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    return HolderOf(std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0));
}

} // namespace

UnitLocks::UnitLocks(std::filesystem::path directory, std::string program)
    : directory_(std::move(directory)), program_(std::move(program))
{
    prepare(directory_);
}

std::optional<std::intptr_t> UnitLocks::lockFile(const std::filesystem::path& path, std::string& holder)
{
    // The holder removes the file when it releases the lock, so a lock taken
    // on a file that is no longer the one at `path` is taken again on the
    // new file: otherwise two processes could each hold a lock on a
    // different file of the same name.
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0660);
        if (fd < 0)
            fail("cannot open lock file " + path.string());
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            throw LockError("lock file " + path.string() + " is not a regular file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                holder = holderOf(fd);
            ::close(fd);
            if (error == EWOULDBLOCK)
                return std::nullopt;
            errno = error;
            fail("cannot lock " + path.string());
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        // Group members of the shared directory take the lock after us.
        if (opened.st_uid == ::geteuid())
            ::fchmod(fd, 0660);
        const std::string text = program_ + " " + std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            const int error = errno;
            ::unlink(path.c_str());
            ::close(fd);
            errno = error;
            fail("cannot write lock file " + path.string());
        }
        return fd;
    }
}

void UnitLocks::unlockFile(const std::filesystem::path& path, std::intptr_t file)
{
    // Removed while still locked: whoever opened it meanwhile finds it gone
    // once it has the lock, and opens the path again.
    ::unlink(path.c_str());
    ::close(static_cast<int>(file));
}

std::filesystem::path DefaultLockDirectory()
{
    if (const char* chosen = std::getenv("VEL_LOCK_DIR"); chosen && *chosen == '/')
        return chosen;
    struct stat shared {};
    if (::stat(kSharedDirectory, &shared) == 0 && S_ISDIR(shared.st_mode) &&
        ::access(kSharedDirectory, W_OK | X_OK) == 0)
        return kSharedDirectory;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "velctl";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".cache" / "velctl" / "locks";
    return std::filesystem::path("/tmp") / ("velctl-" + std::to_string(::geteuid()));
}

void RaiseDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    // An unlimited hard limit is not a value the soft one can take.
    constexpr rlim_t kEnough = 1 << 20;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kEnough : limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace vel
