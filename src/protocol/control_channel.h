#pragma once

#include <cstddef>

#include "protocol/control_request.h"
#include "protocol/target_table.h"

namespace vel {

// The tool's side of the control exchange: the request counter, the one
// request buffer, the unit whose replies are acted on, and the table of units.
struct ControlChannel {
    ControlSequence ControlSeq;
    RequestBuffer Request{};
    TargetId CurrentTarget = kNoTarget;
    TargetTable Targets;

    // Header of a request to the unit at table index `target` (from
    // FindTarget): sets `CurrentTarget` to it and returns the command offset
    // 6.  With -1 (no selected unit) it writes nothing, leaves the counter and
    // `CurrentTarget` alone and returns 0.
    std::size_t BuildHeader(int target);
};

} // namespace vel
