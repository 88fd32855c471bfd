// Unit locks on POSIX systems: flock on files in a directory every user of
// the host may create files in and only a file's owner may remove them from
// (/run/lock).  A file any user made is locked by every other through a
// read-only descriptor, so users outside any group meet at one file a unit.
#include "locks/unit_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vel {
namespace {

// The host's folders for lock files, in the order they are tried.
constexpr std::array<const char*, 2> kSharedDirectories{"/run/lock", "/tmp"};

[[noreturn]] void fail(const std::string& what) { throw LockError(what + ": " + std::strerror(errno)); }

std::string userName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 1024> buffer{};
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return "UID " + std::to_string(uid);
}

std::string kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

// "; it is user mallory's, mode 0600": what the file at `path` is, for a
// lock file that cannot be used.
std::string ownerOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return " (it is user " + userName(status.st_uid) + "'s, mode " + mode + ")";
}

// A folder every user may make lock files in, that only root may remove or
// rename, and where only a file's owner may remove the file.
bool sharedFolder(const char* directory)
{
    struct stat status {};
    return ::lstat(directory, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == 0 &&
           (status.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && ::access(directory, W_OK | X_OK) == 0;
}

// Refuses a directory that is missing or that another user could change: a
// symbolic link or no directory, someone else's (root's aside), or writable
// by others (or by its group when not root's) without being sticky.
void checkDirectory(const std::filesystem::path& directory)
{
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        fail("lock directory " + directory.string() + " cannot be used");
    if (!S_ISDIR(status.st_mode))
        throw LockError("lock directory " + directory.string() + " is not a directory but " + kindOf(status.st_mode));
    const bool owned = status.st_uid == ::geteuid() || status.st_uid == 0;
    const bool sticky = (status.st_mode & S_ISVTX) != 0;
    const bool othersWrite = (status.st_mode & S_IWOTH) != 0 || ((status.st_mode & S_IWGRP) != 0 && status.st_uid != 0);
    if (!owned || (othersWrite && !sticky))
        throw LockError("lock directory " + directory.string() + " could be changed by other users");
}

// The process that holds the flock on the file `locked` from the system's
// lock table: "velctl process 4711", with its user when not this one; none
// when the table does not tell.
std::optional<std::string> holderInLockTable(const struct stat& locked, const std::string& fileText)
{
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, file;
        long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> advisory >> mode >> pid >> file) || pid <= 0)
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != locked.st_ino ||
            major != ::major(locked.st_dev) || minor != ::minor(locked.st_dev))
            continue;
        const std::string process = "/proc/" + std::to_string(pid);
        std::string program;
        std::ifstream(process + "/comm") >> program;
        // The holder's own text names it in full where it wrote one.
        std::istringstream text(fileText);
        std::string written;
        long writer = 0;
        if (text >> written >> writer && writer == pid)
            program = written;
        std::string holder = (program.empty() ? "process " : program + " process ") + std::to_string(pid);
        struct stat owner {};
        if (::stat(process.c_str(), &owner) == 0 && owner.st_uid != ::geteuid())
            holder += " of user " + userName(owner.st_uid);
        return holder;
    }
    return std::nullopt;
}

std::string holderOf(int fd, const struct stat& locked)
{
    char text[64] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    const std::string fileText(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    return holderInLockTable(locked, fileText).value_or(HolderOf(fileText));
}

constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Opens the lock file at `path`, made for every user to read when missing;
// another user's file read-only.  Never with O_CREAT on a file that exists:
// a sticky folder may refuse that on another user's file
// (fs.protected_regular).  -1 with errno set when it cannot be opened.
int openLockFile(const std::filesystem::path& path)
{
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

} // namespace

UnitLocks::UnitLocks(std::filesystem::path directory, std::string program)
    : directory_(std::move(directory)), program_(std::move(program))
{
    checkDirectory(directory_);
}

std::optional<std::intptr_t> UnitLocks::lockFile(const std::filesystem::path& path, std::string& holder)
{
    // The holder that owns the file removes it when it releases the lock, so
    // a lock taken on a file that is no longer the one at `path` is taken
    // again on the new file: otherwise two processes could each hold a lock
    // on a different file of the same name.
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0) {
            const int error = errno;
            const std::string owner = ownerOf(path);
            errno = error;
            fail("lock file " + path.string() + owner + " cannot be opened");
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            throw LockError("lock file " + path.string() + " is not a regular file but " + kindOf(opened.st_mode) +
                            ownerOf(path));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                holder = holderOf(fd, opened);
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
        if (opened.st_uid != ::geteuid())
            return fd;
        // Every user may open it read-only to lock it after us.
        ::fchmod(fd, 0644);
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
    // once it has the lock, and opens the path again.  Another user's file
    // stays (the folder lets only its owner remove it) and is reused.
    struct stat opened {};
    if (::fstat(static_cast<int>(file), &opened) == 0 && opened.st_uid == ::geteuid())
        ::unlink(path.c_str());
    ::close(static_cast<int>(file));
}

std::string NetworkNamespace()
{
    struct stat network {};
    if (::stat("/proc/self/ns/net", &network) != 0)
        return "";
    return std::to_string(network.st_ino);
}

std::filesystem::path DefaultLockDirectory()
{
    if (const char* chosen = std::getenv("VEL_LOCK_DIR"); chosen && *chosen) {
        const std::string named = "VEL_LOCK_DIR=" + std::string(chosen);
        if (*chosen != '/')
            throw LockError(named + " is not an absolute path");
        struct stat status {};
        if (::stat(chosen, &status) != 0)
            fail(named + " cannot be used");
        if (!S_ISDIR(status.st_mode))
            throw LockError(named + " is not a directory");
        return chosen;
    }
    for (const char* shared : kSharedDirectories) {
        if (sharedFolder(shared))
            return shared;
    }
    throw LockError("no folder for the unit locks: neither /run/lock nor /tmp is root's, sticky and writable by every "
                    "user; set VEL_LOCK_DIR");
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

std::size_t DescriptorsLeft()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    std::size_t open = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(listing))
            open += entry->d_name[0] != '.';
        ::closedir(listing);
        --open; // the listing's own
    }
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur) - open : 0;
}

} // namespace vel
