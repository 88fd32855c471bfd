#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "locks/unit_locks.h"
#include "protocol/status_reply.h"
#include "vocabulary/unit_text.h"

namespace vel::ctl {

// The unit locks of a velctl command (locks/unit_locks.h), with its errors
// as velctl reports them.  A unit is locked by its key: when named by key
// before any traffic, when named by address once it has answered a locate.
// Two units on different networks that report one address are therefore
// not in each other's way.
class UnitLocks {
public:
    // Throws Failure (Io) when the directory cannot be used.
    explicit UnitLocks(const std::filesystem::path& directory);

    // Takes the lock on the unit `ref` names by key (none for an address).
    // Returns none when taken (or already held), else why not: "unit 1A07
    // is busy: velctl process 4711 holds it".  Throws Failure (Io).
    std::optional<std::string> take(const UnitRef& ref);
    // Takes the lock on a located unit's key.
    std::optional<std::string> take(const StatusReply& unit) { return take(UnitRef(unit.targetId())); }

    // Both throw Failure (UnitBusy) instead of returning why not.
    void claim(const UnitRef& ref);
    void claim(const StatusReply& unit) { claim(UnitRef(unit.targetId())); }

private:
    std::optional<vel::UnitLocks> locks_;
};

} // namespace vel::ctl
