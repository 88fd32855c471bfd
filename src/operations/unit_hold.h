#pragma once

#include <optional>

#include "operations/operation_context.h"

namespace vel {

// Which unit the window holds, and for how long.  The supervision timer
// runs one command at a time, and the unit of that command (a capture, a
// programming run, an erase) stays locked until the command ends: a capture
// until the unit reports loader mode or Stop Capture, a run until it
// completes or fails, an erase until the unit's answer or the watchdog.
// Reset VEL and Update send one request and hold their unit while it goes
// out.  A capture with no unit selected (to 00 00) names no unit and locks
// none.  A refused command logs the holder and sends nothing.

// The selected unit, if any.
std::optional<TargetId> SelectedUnit(const OperationContext& context);

// Locks `unit` for the timed command starting now, releasing the unit of
// the one before.  False, with the holder logged, when another process
// holds it; the command before then keeps its unit.
bool HoldUnit(const OperationContext& context, TargetId unit, bool capture = false);

// Releases the unit of the timed command that has ended.
void ReleaseUnit(const OperationContext& context);
// The same, when the command that ended is a capture.
void ReleaseCapturedUnit(const OperationContext& context);

// The lock on the unit of one request, released when the request is out
// (unless the timed command holds that unit too).
class RequestUnitLock {
public:
    // Logs the holder when another process holds `unit`.
    RequestUnitLock(const OperationContext& context, TargetId unit);
    ~RequestUnitLock();
    RequestUnitLock(const RequestUnitLock&) = delete;
    RequestUnitLock& operator=(const RequestUnitLock&) = delete;

    // False when the unit is busy: nothing may be sent to it.
    bool locked() const { return state_ != State::Busy; }

private:
    enum class State { HeldAlready, Locked, Busy };
    const OperationContext& context_;
    TargetId unit_;
    State state_;
};

} // namespace vel
