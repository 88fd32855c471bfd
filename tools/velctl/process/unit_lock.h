#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "locks/unit_locks.h"
#include "protocol/status_reply.h"
#include "vocabulary/exit_code.h"
#include "vocabulary/unit_text.h"

namespace vel::ctl {

// Why a unit's lock was not taken: another process holds it, or its lock
// file cannot be used (that unit's alone).
struct LockRefusal {
    bool busy = true;
    std::string why{}; // "unit 1A07 is busy: velctl process 4711 holds it"

    // UnitBusy when busy, else Io.
    ExitCode exit() const { return busy ? ExitCode::UnitBusy : ExitCode::Io; }
};

// The unit locks of a velctl command (locks/unit_locks.h), with its errors
// as velctl reports them.  A unit is locked by its key: when named by key
// before any traffic, when named by address once it has answered a locate.
// Two units on different networks that report one address are therefore
// not in each other's way.
class UnitLocks {
public:
    // In the host's lock directory (DefaultLockDirectory).  Throws Failure
    // (Io) when it cannot be used.
    UnitLocks();

    // Takes the lock on the unit `ref` names by key (none for an address).
    // Returns none when taken (or already held), else why not.
    std::optional<LockRefusal> take(const UnitRef& ref);
    // Takes the lock on a located unit's key.
    std::optional<LockRefusal> take(const StatusReply& unit) { return take(UnitRef(unit.targetId())); }

    // Both throw Failure (UnitBusy, or Io for a lock file that cannot be
    // used) instead of returning why not.
    void claim(const UnitRef& ref);
    void claim(const StatusReply& unit) { claim(UnitRef(unit.targetId())); }

    // Throws Failure (Io) before anything is sent when the descriptors this
    // process may still open cannot hold `units` locks, saying how many the
    // limit allows.
    static void RequireDescriptors(std::size_t units);

private:
    std::optional<vel::UnitLocks> locks_;
};

// Where the unit locks are, as the start of a run names it: the directory,
// or empty when it cannot be used (the run fails once it takes a lock).
std::string LockDirectoryText();

} // namespace vel::ctl
