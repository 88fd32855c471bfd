/*
 * Locates units over one session and lists them sorted by key, or hands the whole command over
 * when interfaces were chosen. No answer at all is a failure, and the expected units are checked
 * only after the list is out.
 */
#include "commands/commands.h"
#include "exchange/unit_lookup.h"
#include "protocol/hex.h"

namespace vel::ctl {

ExitCode RunLocate(const Invocation& invocation, Output& output)
{
    if (!invocation.common.interfaces.empty() || invocation.common.allInterfaces)
        return RunInterfaceLocate(invocation, output);
    Session session(invocation.common.address, output);
    std::vector<StatusReply> units = LocateUnits(session, invocation.common.locateWait);
    if (units.empty())
        throw Failure(ExitCode::NoSuchUnit,
                      "no unit answered within " + SecondsText(invocation.common.locateWait) + " s");

    SortByKey(units);
    output.units(units);
    ExpectUnits(units, invocation.expect, invocation.common.locateWait);
    return ExitCode::Success;
}

} // namespace vel::ctl
