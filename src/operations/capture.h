#pragma once

#include "operations/operation_context.h"

namespace vel {

// Capture Target: the capture request, repeated every 500 ms until the unit
// reports loader mode (the availability rules then stop the timer) or the
// operator presses Stop Capture.
class Capture {
public:
    explicit Capture(OperationContext context) : context_(context) {}

    void BLDR_ModeClick();
    void StopCaptureClick();

private:
    void DiscoverySupervisor();

    OperationContext context_;
};

} // namespace vel
