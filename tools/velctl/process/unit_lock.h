#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/unit_text.h"
#include "protocol/status_reply.h"

namespace vel::ctl {

// Exclusive locks on the units a command addresses (flock; LockFileEx on
// Windows), held until the object is destroyed or the process ends, however
// it ends.  Each lock is a file in a directory private to the user; the
// holder writes its process ID into it, so a refused command can name the
// holder.  Locks bind
// velctl processes on this host only: two hosts serving the same units must
// be kept apart by the site.
class UnitLocks {
public:
    // Throws Failure (Io) when the directory cannot be made private.
    explicit UnitLocks(std::filesystem::path directory);
    ~UnitLocks();
    UnitLocks(const UnitLocks&) = delete;
    UnitLocks& operator=(const UnitLocks&) = delete;

    // Takes the lock on what `ref` names (a key or an address).  Returns
    // none when taken (or already held), else why not: "unit 1A07 is busy:
    // velctl process 4711 holds it".
    std::optional<std::string> take(const UnitRef& ref);
    // Takes the locks on a located unit's key and on the address it reports.
    std::optional<std::string> take(const StatusReply& unit);

    // Both throw Failure (UnitBusy) instead of returning why not.
    void claim(const UnitRef& ref);
    void claim(const StatusReply& unit);

private:
    std::optional<std::string> takeFile(const std::string& name, const std::string& what);
    // Locks the file at `path` (unit_lock_file_posix.cpp, _windows.cpp).
    std::optional<std::string> lockFile(const std::filesystem::path& path, const std::string& what);

    std::filesystem::path directory_;
    std::vector<std::string> held_;
    std::vector<std::intptr_t> files_; // file descriptors or Windows HANDLEs
};

// $XDG_RUNTIME_DIR/velctl when set, else velctl-UID in /run/lock when that
// is writable, else in /tmp.  On Windows velctl\locks in %LOCALAPPDATA%,
// else in the temporary folder.
std::filesystem::path DefaultLockDirectory();

} // namespace vel::ctl
