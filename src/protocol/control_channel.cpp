/*
 * Ties a request's header to the unit whose replies count, by setting CurrentTarget before writing
 * it.
 */
#include "protocol/control_channel.h"

namespace vel {

std::size_t ControlChannel::BuildHeader(int target)
{
    if (target < 0)
        return 0;
    CurrentTarget = Targets.record(static_cast<std::size_t>(target)).targetId();
    return WriteHeader(Request, CurrentTarget, ControlSeq);
}

} // namespace vel
