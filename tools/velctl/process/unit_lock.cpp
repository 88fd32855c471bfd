/*
 * Wraps the lock table and turns its LockError into what velctl reports: a Failure from the
 * constructor, a LockRefusal from take, an empty text from LockDirectoryText. claim is take with
 * the refusal thrown.
 */
#include "process/unit_lock.h"

#include "protocol/hex.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

// Descriptors a run opens besides its locks once its sockets and trace are
// open: a lock file being tried, the lock table read to name a holder.
constexpr std::size_t kReserved = 4;

} // namespace

UnitLocks::UnitLocks()
{
    try {
        // Built in the body, through the optional, so that the error can be caught and translated
        // here.
        locks_.emplace(DefaultLockDirectory(), "velctl");
    } catch (const LockError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}

std::optional<LockRefusal> UnitLocks::take(const UnitRef& ref)
{
    const auto* id = std::get_if<TargetId>(&ref);
    if (!id)
        return std::nullopt;
    try {
        if (auto busy = locks_->take(*id))
            return LockRefusal{.busy = true, .why = std::move(*busy)};
        return std::nullopt;
    } catch (const LockError& error) {
        return LockRefusal{.busy = false, .why = error.what()};
    }
}

void UnitLocks::claim(const UnitRef& ref)
{
    // A refusal means that `ref` held a key, since take returns none for an address; std::get
    // therefore cannot throw.
    if (auto refused = take(ref))
        throw Failure(refused->exit(), refused->why, TargetKey(std::get<TargetId>(ref)),
                      refused->busy ? Reason::Busy : Reason::Lock);
}

void UnitLocks::RequireDescriptors(std::size_t units)
{
    const std::size_t left = DescriptorsLeft();
    // Clamped because the subtraction is unsigned and would wrap: 10 left allow 6 units, 3 left
    // allow 0.
    const std::size_t allowed = left > kReserved ? left - kReserved : 0;
    if (units > allowed)
        throw Failure(ExitCode::Io, std::to_string(units) +
                                        " units need a lock file open each, and the limit on open "
                                        "files (ulimit -n) allows " +
                                        std::to_string(allowed) + ": raise the limit or work on fewer units at once");
}

std::string LockDirectoryText()
{
    try {
        return DefaultLockDirectory().string();
    } catch (const LockError&) {
        return "";
    }
}

} // namespace vel::ctl
