#pragma once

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

// Exclusive locks on units by their keys, shared by every program of this
// host that works on units (the window and velctl): flock (LockFileEx on
// Windows) on one file a unit, "unit-1A07.lock", in the lock directory.
// The holder writes its program name and process ID into the file, so that
// a refused program can name it.  A lock is held until it is released or
// the object is destroyed, or the process ends, however it ends; a released
// lock's file is removed.  A lock costs one descriptor while it is held.
class UnitLocks {
public:
    // `program` names this process to those it refuses ("velctl").  Throws
    // LockError when the directory cannot be made or could be changed by
    // others (see DefaultLockDirectory).
    UnitLocks(std::filesystem::path directory, std::string program);
    ~UnitLocks();
    UnitLocks(const UnitLocks&) = delete;
    UnitLocks& operator=(const UnitLocks&) = delete;

    // Takes the lock on `unit`.  Returns none when taken (or already held),
    // else why not: "unit 1A07 is busy: velctl process 4711 holds it".
    // Throws LockError.
    std::optional<std::string> take(TargetId unit);
    // Releases the lock on `unit` and removes its file; nothing when not held.
    void release(TargetId unit);

    const std::filesystem::path& directory() const { return directory_; }

private:
    // Locks the file at `path`; returns its descriptor or handle, or none
    // with `busy` set to the holder (unit_lock_file_posix.cpp, _windows.cpp).
    std::optional<std::intptr_t> lockFile(const std::filesystem::path& path, std::string& holder);
    void unlockFile(const std::filesystem::path& path, std::intptr_t file);

    std::filesystem::path directory_;
    std::string program_;
    std::map<TargetId, std::intptr_t> held_;
};

// Who holds a lock, from its file's text "velctl 4711": "velctl process
// 4711" (an older velctl wrote the number alone), else "another process".
std::string HolderOf(const std::string& fileText);

// Where the units are locked, first that applies:
// - $VEL_LOCK_DIR, when set to an absolute path;
// - /run/vel-loader, the host's shared directory the package makes (owned
//   by root, group vel-loader, mode 2770), when it exists and this user may
//   write to it;
// - $XDG_RUNTIME_DIR/velctl, when set: then locks bind this user's programs
//   only;
// - $HOME/.cache/velctl/locks (also this user's only), else, with no HOME
//   either, /tmp/velctl-UID.
// A directory that is a symbolic link, belongs to neither this user nor
// root, is writable by others, or writable by its group while not root's,
// is refused.  On Windows velctl\locks in %LOCALAPPDATA%, else in the
// temporary folder.
std::filesystem::path DefaultLockDirectory();

// Raises the soft limit on open descriptors to the hard limit, so that a
// program that holds a lock a unit can work on as many units as the system
// lets it.  Nothing on Windows.
void RaiseDescriptorLimit();

} // namespace vel
