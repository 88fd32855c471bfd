#pragma once

#include "operations/operation_context.h"

namespace vel {

// Capture Target: the capture request, repeated every 500 ms until the unit
// reports loader mode (the availability rules then stop the timer and
// release the unit) or the operator presses Stop Capture.  The selected
// unit stays locked meanwhile; a unit another process holds is not sent to.
class Capture {
public:
    explicit Capture(OperationContext context) : context_(context) {}

    void BLDR_ModeClick();
    void StopCaptureClick();

private:
    // Locks the selected unit for the capture; false when it is busy.
    bool holdSelected();
    void DiscoverySupervisor();

    OperationContext context_;
};

} // namespace vel
