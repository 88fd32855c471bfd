#pragma once

#include "operations/operation_context.h"
#include "operations/programming_run.h"

namespace vel {

// Capture Target: the capture request, repeated every 500 ms until the unit
// reports loader mode (the availability rules then stop the timer and
// release the unit) or the operator presses Stop Capture.  The selected
// unit stays locked meanwhile; a unit another process holds is not sent to.
// Pressed during a programming run, it first aborts the run: the timer and
// the unit's lock are the run's until then.  Stop Capture leaves a run alone.
class Capture {
public:
    Capture(OperationContext context, ProgrammingRun& run) : context_(context), run_(run) {}

    void BLDR_ModeClick();
    void StopCaptureClick();

private:
    // Locks the selected unit for the capture; false when it is busy.
    bool holdSelected();
    void DiscoverySupervisor();

    OperationContext context_;
    ProgrammingRun& run_;
};

} // namespace vel
