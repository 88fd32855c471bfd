#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "protocol/target_id.h"

namespace vel {

// The lock directory cannot be used, or a lock file cannot be opened,
// locked or written.
class LockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exclusive locks on units, shared by every program of this host that works
// on units (the window and velctl) of every user: flock (LockFileEx on
// Windows) on one file a unit in the lock directory, named by the unit's
// key and, on Linux, the network namespace the process talks in
// ("vel-loader-net4026531840-unit-1A07.lock"): programs that reach
// different networks never block each other, and the window and velctl on
// one network always meet.  The file's owner writes its program name and
// process ID into it; another user's program locks it through a read-only
// descriptor, and the holder is found from the system's lock table where
// there is one.  A lock is held until it is released or the object is
// destroyed, or the process ends, however it ends; a released lock's file
// is removed when its holder owns it.  A lock costs one descriptor while
// it is held.
class UnitLocks {
public:
    // `program` names this process to those it refuses ("velctl").  Throws
    // LockError when the directory is missing, no directory, or could be
    // changed by others (see DefaultLockDirectory).
    UnitLocks(std::filesystem::path directory, std::string program);
    ~UnitLocks();
    UnitLocks(const UnitLocks&) = delete;
    UnitLocks& operator=(const UnitLocks&) = delete;

    // Takes the lock on `unit`.  Returns none when taken (or already held),
    // else why not: "unit 1A07 is busy: velctl process 4711 holds it", with
    // "of user NAME" after the process when it is another user's.  Throws
    // LockError when the unit's lock file cannot be used (another user's
    // that this user may not read, no regular file, no descriptor left):
    // that unit's alone.
    std::optional<std::string> take(TargetId unit);
    // Releases the lock on `unit` and removes its file when this user owns
    // it; nothing when not held.
    void release(TargetId unit);

    const std::filesystem::path& directory() const { return directory_; }
    // The lock file of `unit`.
    std::filesystem::path fileOf(TargetId unit) const { return directory_ / LockFileName(unit); }

    // The file name of `unit`'s lock: "vel-loader-net4026531840-unit-1A07.lock",
    // "vel-loader-unit-1A07.lock" where there are no network namespaces.
    static std::string LockFileName(TargetId unit);

private:
    // Locks the file at `path`; returns its descriptor or handle, or none
    // with `holder` set to who holds it (unit_lock_file_posix.cpp, _windows.cpp).
    std::optional<std::intptr_t> lockFile(const std::filesystem::path& path, std::string& holder);
    void unlockFile(const std::filesystem::path& path, std::intptr_t file);

    std::filesystem::path directory_;
    std::string program_;
    std::map<TargetId, std::intptr_t> held_;
};

// Who holds a lock, from its file's text "velctl 4711": "velctl process
// 4711" (an older velctl wrote the number alone), else "another process".
std::string HolderOf(const std::string& fileText);

// The network namespace this process talks in, as the lock files name it:
// its inode number, "4026531840"; empty where there are none (Windows) or
// /proc does not tell.
std::string NetworkNamespace();

// Where the units are locked:
// - $VEL_LOCK_DIR, when set; it must be an absolute path to a directory
//   (a site's own place, tests);
// - else /run/lock, the host's folder for lock files that every user may
//   write and only a file's owner may remove from (root's, sticky), else
//   /tmp when that is such a folder.
// A directory that is a symbolic link or no directory, belongs to neither
// this user nor root, or is writable by others without being sticky (or
// by its group while not root's) is refused.  On Windows velctl\locks in
// %LOCALAPPDATA% (made when missing), else in the temporary folder.
// Throws LockError naming what is wrong.
std::filesystem::path DefaultLockDirectory();

// Raises the soft limit on open descriptors to the hard limit, so that a
// program that holds a lock a unit can work on as many units as the system
// lets it.  Nothing on Windows.
void RaiseDescriptorLimit();

// How many more descriptors this process may open: its limit less those
// open.  No limit on Windows.
std::size_t DescriptorsLeft();

} // namespace vel
