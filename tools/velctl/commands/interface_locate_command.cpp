/*
 * Locates units over the session's interfaces and lists each unit once per socket that heard it,
 * with the other interfaces that heard it too. The exchange gathers the replies while its wrapper
 * notes the socket of each; both are read after the session's run has returned.
 */
#include <algorithm>
#include <ostream>

#include "commands/commands.h"
#include "exchange/heard_locate.h"
#include "exchange/session.h"
#include "exchange/unit_lookup.h"
#include "output/unit_table.h"
#include "protocol/hex.h"

namespace vel::ctl {

ExitCode RunInterfaceLocate(const Invocation& invocation, Output& output)
{
    const CommonOptions& common = invocation.common;
    Session session(common.address, output, common.interfaces, common.allInterfaces);
    LocateExchange locate(invocation.common.locateWait, {}, session.channel());
    HeardLocate heard(locate, session.sockets());
    ExchangeSet exchanges({&heard});
    session.run(exchanges);
    if (heard.heard().empty())
        throw Failure(ExitCode::NoSuchUnit,
                      "no unit answered within " + SecondsText(invocation.common.locateWait) + " s");

    std::vector<HeardUnit> sorted = heard.heard();
    // Sorting by key and then by socket puts the rows of one unit together in a fixed order: heard
    // on sockets 2 and 0, it is listed with 0 first.
    std::sort(sorted.begin(), sorted.end(), [](const HeardUnit& a, const HeardUnit& b) {
        const std::string keyA = TargetKey(a.reply.targetId());
        const std::string keyB = TargetKey(b.reply.targetId());
        return keyA != keyB ? keyA < keyB : a.socket < b.socket;
    });
    std::vector<InterfaceUnit> units;
    for (const HeardUnit& unit : sorted) {
        InterfaceUnit listed{unit.reply, session.sockets().interfaceName(unit.socket), {}};
        for (const std::size_t other : AlsoHeardOn(sorted, unit))
            listed.alsoOn.push_back(session.sockets().interfaceName(other));
        units.push_back(std::move(listed));
    }
    output.units(units);
    // Checked after the list is written, so the units that did answer are shown even when they do
    // not meet the expectation.
    ExpectUnits(locate.units(), invocation.expect, common.locateWait);
    return ExitCode::Success;
}

} // namespace vel::ctl
