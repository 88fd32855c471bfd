/*
 * Tracks the one unit held by the timed command and pairs it with the host's lock. Timed commands
 * use HoldUnit and ReleaseUnit, while a single request uses RequestUnitLock, which leaves a unit
 * already held alone.
 */
#include "operations/unit_hold.h"

namespace vel {

std::optional<TargetId> SelectedUnit(const OperationContext& context)
{
    const int selected = context.FindSelectedTarget();
    if (selected < 0)
        return std::nullopt;
    return context.channel().Targets.record(static_cast<std::size_t>(selected)).targetId();
}

bool HoldUnit(const OperationContext& context, TargetId unit, bool capture)
{
    std::optional<HeldUnit>& held = context.state.Held;
    if (!held || held->unit != unit) {
        // The new unit is locked before the old one is released, so a refusal leaves the old hold
        // as it was.
        if (const auto busy = context.locks.lock(unit)) {
            context.window.LogLine(*busy);
            return false;
        }
        ReleaseUnit(context);
    }
    // For a unit already held, this just replaces the capture flag: a run following a capture
    // clears it, and ReleaseCapturedUnit then leaves the unit locked.
    held = HeldUnit{unit, capture};
    return true;
}

void ReleaseUnit(const OperationContext& context)
{
    std::optional<HeldUnit>& held = context.state.Held;
    if (held)
        context.locks.unlock(held->unit);
    held.reset();
}

void ReleaseCapturedUnit(const OperationContext& context)
{
    if (context.state.Held && context.state.Held->capture)
        ReleaseUnit(context);
}

RequestUnitLock::RequestUnitLock(const OperationContext& context, TargetId unit)
    : context_(context), unit_(unit), state_(State::HeldAlready)
{
    // State::HeldAlready keeps the destructor from unlocking a unit that the timed command still
    // needs.
    if (context.state.Held && context.state.Held->unit == unit)
        return;
    const auto busy = context.locks.lock(unit);
    if (busy)
        context.window.LogLine(*busy);
    state_ = busy ? State::Busy : State::Locked;
}

RequestUnitLock::~RequestUnitLock()
{
    if (state_ == State::Locked)
        context_.locks.unlock(unit_);
}

} // namespace vel
