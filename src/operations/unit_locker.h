#pragma once

#include <optional>
#include <string>

#include "protocol/target_id.h"

namespace vel {

// The host's unit locks as the window uses them: the same locks velctl
// takes, so that the two never work on one unit at once.
class UnitLocker {
public:
    virtual ~UnitLocker() = default;

    // Locks `unit` for the window.  None when locked (or already locked by
    // the window), else the log line that says why not: "Unit 1A07 is busy:
    // velctl process 4711 holds it".
    virtual std::optional<std::string> lock(TargetId unit) = 0;
    // Releases `unit`; nothing when the window does not hold it.
    virtual void unlock(TargetId unit) = 0;
};

} // namespace vel
