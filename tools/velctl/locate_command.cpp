/*
 * Locates units for the locate command and prints them in a fixed order. Naming interfaces, or
 * asking for all of them, hands the whole command to RunInterfaceLocate before a session is opened
 * here. Hearing no unit at all is a failure, not an empty list.
 */
#include <algorithm>
#include <ostream>

#include "commands.h"
#include "protocol/hex.h"
#include "unit_lookup.h"
#include "unit_table.h"

namespace vel::ctl {

ExitCode RunLocate(const Invocation& invocation, Output& output)
{
    if (!invocation.common.interfaces.empty() || invocation.common.allInterfaces)
        return RunInterfaceLocate(invocation, output);
    Session session(invocation.common);
    std::vector<StatusReply> units = LocateUnits(session, invocation.common.locateWait);
    if (units.empty())
        throw Failure(ExitCode::NoSuchUnit,
                      "no unit answered within " + SecondsText(invocation.common.locateWait) + " s");

    // Answers come in the order heard, which can differ from run to run; sorting by key makes the
    // output repeatable.
    std::sort(units.begin(), units.end(), [](const StatusReply& a, const StatusReply& b) {
        return TargetKey(a.targetId()) < TargetKey(b.targetId());
    });
    output.units(units);
    return ExitCode::Success;
}

} // namespace vel::ctl
