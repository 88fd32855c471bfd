/*
 * Keeps the units this object has locked and turns the platform's file locking into answers for
 * callers. Taking a unit locks its file and stores the descriptor or handle under the unit;
 * releasing looks that up, unlocks and forgets it.
 */
#include "locks/unit_locks.h"

#include <sstream>

#include "protocol/hex.h"

namespace vel {

std::string HolderOf(const std::string& fileText)
{
    std::istringstream in(fileText);
    std::string program = "velctl";
    long pid = 0;
    // "4711" parses here and keeps the default name; "velctl 4711" fails, so the stream is reset
    // and read again as name and number.
    if (!(in >> pid)) {
        in.clear();
        in.seekg(0);
        in >> program >> pid;
    }
    return pid > 0 ? program + " process " + std::to_string(pid) : "another process";
}

std::string UnitLocks::LockFileName(TargetId unit)
{
    const std::string network = NetworkNamespace();
    return "vel-loader-" + (network.empty() ? "" : "net" + network + "-") + "unit-" + TargetKey(unit) + ".lock";
}

std::optional<std::string> UnitLocks::take(TargetId unit)
{
    // A second attempt would open the file anew and find this process's own lock in the way.
    if (held_.contains(unit))
        return std::nullopt;
    std::string holder;
    const auto file = lockFile(fileOf(unit), holder);
    if (!file)
        return "unit " + TargetKey(unit) + " is busy: " + holder + " holds it";
    held_.emplace(unit, *file);
    return std::nullopt;
}

void UnitLocks::release(TargetId unit)
{
    const auto held = held_.find(unit);
    if (held == held_.end())
        return;
    unlockFile(fileOf(unit), held->second);
    held_.erase(held);
}

UnitLocks::~UnitLocks()
{
    // Each release erases its entry, so the loop restarts from the first one left.
    while (!held_.empty())
        release(held_.begin()->first);
}

} // namespace vel
