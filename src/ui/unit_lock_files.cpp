/*
 * Takes and releases unit locks through one lock object, made at the first call to `lock`, and
 * turns a `LockError` into a text the caller can log.
 */
#include "ui/unit_lock_files.h"

#include <cctype>

namespace vel {

std::optional<std::string> UnitLockFiles::lock(TargetId unit)
{
    try {
        // If construction throws, `locks_` stays empty and the next command tries again.
        if (!locks_)
            locks_.emplace(DefaultLockDirectory(), "vel-loader");
        auto busy = locks_->take(unit);
        // "Unit 1A07 is busy: ...", as a log line starts.
        if (busy)
            (*busy)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*busy)[0])));
        return busy;
    } catch (const LockError& error) {
        return std::string("ERROR - ") + error.what();
    }
}

void UnitLockFiles::unlock(TargetId unit)
{
    if (locks_)
        locks_->release(unit);
}

} // namespace vel
