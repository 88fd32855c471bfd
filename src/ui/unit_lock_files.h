#pragma once

#include <optional>
#include <string>

#include "locks/unit_locks.h"
#include "operations/unit_locker.h"

namespace vel {

// The window's unit locks: the host's lock files (locks/unit_locks.h),
// where the window names itself "vel-loader".  The lock directory is
// opened at the first lock, so a directory that cannot be used stops a
// command (logged as an error) but never the window's start.
class UnitLockFiles final : public UnitLocker {
public:
    std::optional<std::string> lock(TargetId unit) override;
    void unlock(TargetId unit) override;

private:
    std::optional<UnitLocks> locks_;
};

} // namespace vel
