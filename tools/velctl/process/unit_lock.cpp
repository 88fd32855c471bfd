#include "process/unit_lock.h"

#include "protocol/hex.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {

UnitLocks::UnitLocks(const std::filesystem::path& directory)
{
    try {
        locks_.emplace(directory, "velctl");
    } catch (const LockError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}

std::optional<std::string> UnitLocks::take(const UnitRef& ref)
{
    const auto* id = std::get_if<TargetId>(&ref);
    if (!id)
        return std::nullopt;
    try {
        return locks_->take(*id);
    } catch (const LockError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}

void UnitLocks::claim(const UnitRef& ref)
{
    if (auto busy = take(ref))
        throw Failure(ExitCode::UnitBusy, *busy, TargetKey(std::get<TargetId>(ref)));
}

} // namespace vel::ctl
