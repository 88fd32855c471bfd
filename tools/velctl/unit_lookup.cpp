/*
 * Finds units by running a locate exchange through the session's loop and matching the answers to
 * the units named. FindUnit rests on FindUnits, and that on LocateUnits, so a single unit and a
 * list are searched for in the same way.
 */
#include "unit_lookup.h"

#include <algorithm>

#include "exit_code.h"
#include "heard_locate.h"
#include "locate_exchange.h"

namespace vel::ctl {

std::vector<StatusReply> LocateUnits(Session& session, Duration wait, std::vector<UnitRef> wanted)
{
    LocateExchange locate(wait, wanted, session.channel());
    HeardLocate heard(locate, session.sockets());
    ExchangeSet exchanges({&heard});
    session.run(exchanges);
    // Must follow the run, as it works from what was heard during it.
    RouteUnits(session.sockets(), heard.heard(), wanted);
    return locate.units();
}

// The result has one entry per named unit, in the order given, and callers pair the two by index.
// An entry is left empty, not dropped, when the unit is missing.
std::vector<std::optional<StatusReply>> FindUnits(Session& session, const std::vector<NamedUnit>& units,
                                                  Duration wait)
{
    std::vector<UnitRef> wanted;
    for (const NamedUnit& unit : units)
        wanted.push_back(unit.ref);
    const std::vector<StatusReply> located = LocateUnits(session, wait, wanted);

    std::vector<std::optional<StatusReply>> found;
    for (const NamedUnit& unit : units) {
        // The first matching answer is taken, should two units report the same IP address.
        const auto match = std::find_if(located.begin(), located.end(),
                                        [&](const StatusReply& reply) { return Names(unit.ref, reply); });
        found.push_back(match == located.end() ? std::nullopt : std::optional(*match));
    }
    return found;
}

StatusReply FindUnit(Session& session, const NamedUnit& unit, Duration wait)
{
    // One name in gives one entry out, so front() has an element to return.
    auto found = FindUnits(session, {unit}, wait).front();
    if (!found)
        throw Failure(ExitCode::NoSuchUnit, NotFoundMessage(unit, wait));
    return *found;
}

std::string NotFoundMessage(const NamedUnit& unit, Duration wait)
{
    return "no unit " + unit.text + " answered within " + SecondsText(wait) + " s";
}

} // namespace vel::ctl
