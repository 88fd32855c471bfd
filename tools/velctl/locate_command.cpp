#include <ostream>

#include "commands.h"
#include "protocol/hex.h"
#include "unit_lookup.h"
#include "unit_table.h"

namespace vel::ctl {

ExitCode RunLocate(const Invocation& invocation, Output& output)
{
    Session session(invocation.common.address, output);
    std::vector<StatusReply> units = LocateUnits(session, invocation.common.locateWait);
    if (units.empty())
        throw Failure(ExitCode::NoSuchUnit,
                      "no unit answered within " + SecondsText(invocation.common.locateWait) + " s");

    SortByKey(units);
    if (output.json()) {
        for (const StatusReply& unit : units)
            output.unit(unit);
    } else {
        for (const std::string& line : UnitTable(units))
            output.out() << line << '\n';
    }
    ExpectUnits(units, invocation.expect, invocation.common.locateWait);
    return ExitCode::Success;
}

} // namespace vel::ctl
