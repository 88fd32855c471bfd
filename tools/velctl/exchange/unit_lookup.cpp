/*
 * Turns the units that a command names into the replies they gave to a locate. LocateUnits runs
 * the locate over the session and passes what was heard on for routing; MatchUnits pairs names
 * with replies without any traffic, and FindUnits joins the two. ClaimUnit wraps that search in
 * lock claims and checks on the unit's interface and source. A unit that did not answer stays an
 * empty optional until ClaimUnit turns it into a Failure.
 */
#include "exchange/unit_lookup.h"

#include <algorithm>

#include "exchange/heard_locate.h"
#include "exchange/locate_exchange.h"
#include "protocol/hex.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

std::string keysOf(const std::vector<StatusReply>& units)
{
    std::string keys;
    for (const StatusReply& unit : units)
        keys += (keys.empty() ? "" : ", ") + TargetKey(unit.targetId());
    return keys;
}

} // namespace

std::vector<StatusReply> LocateUnits(Session& session, Duration wait, std::vector<UnitRef> wanted)
{
    LocateExchange locate(wait, wanted, session.channel());
    HeardLocate heard(locate, session.sockets());
    ExchangeSet exchanges({&heard});
    session.run(exchanges);
    // No answer while the locate could not leave: the network's fault.
    if (const std::string* refusal = session.sockets().refusals().latest(kNoTarget); refusal && heard.heard().empty())
        throw Failure(ExitCode::Io, *refusal, {}, Reason::SendFailed);
    RouteUnits(session.sockets(), heard.heard());
    return locate.units();
}

void SortByKey(std::vector<StatusReply>& units)
{
    std::sort(units.begin(), units.end(), [](const StatusReply& a, const StatusReply& b) {
        return TargetKey(a.targetId()) < TargetKey(b.targetId());
    });
}

void ExpectUnits(const std::vector<StatusReply>& located, std::size_t expect, Duration wait)
{
    // An `expect` of 0 always returns here, and more units than expected are no failure.
    if (located.size() >= expect)
        return;
    std::vector<StatusReply> sorted = located;
    SortByKey(sorted);
    std::string message = std::to_string(expect) + " units expected, " + std::to_string(located.size()) +
                          " answered within " + SecondsText(wait) + " s";
    if (!sorted.empty())
        message += ": " + keysOf(sorted);
    throw Failure(ExitCode::NoSuchUnit, message);
}

// The result has one entry for each named unit, in the order of `units`, so callers can pair the
// two by index. A reply may serve several entries, as when one unit is named both by key and by
// address.
std::vector<std::optional<StatusReply>> MatchUnits(const std::vector<NamedUnit>& units,
                                                   const std::vector<StatusReply>& located)
{
    std::vector<std::optional<StatusReply>> found;
    for (const NamedUnit& unit : units) {
        std::vector<StatusReply> matches;
        std::copy_if(located.begin(), located.end(), std::back_inserter(matches),
                     [&](const StatusReply& reply) { return Names(unit.ref, reply); });
        if (matches.size() > 1) {
            SortByKey(matches);
            throw Failure(ExitCode::Usage,
                          "unit " + unit.text + " is ambiguous: units " + keysOf(matches) +
                              " report that address; name one by its key",
                          unit.text);
        }
        found.push_back(matches.empty() ? std::nullopt : std::optional(matches.front()));
    }
    return found;
}

std::vector<std::optional<StatusReply>> FindUnits(Session& session, const std::vector<NamedUnit>& units, Duration wait)
{
    std::vector<UnitRef> wanted;
    for (const NamedUnit& unit : units) {
        // One unit named by address empties the whole list, since an empty list makes the locate
        // last the full wait. With a key and an address given, not even the key is passed on; with
        // two keys, both are.
        if (!std::holds_alternative<TargetId>(unit.ref)) {
            wanted.clear();
            break;
        }
        wanted.push_back(unit.ref);
    }
    return MatchUnits(units, LocateUnits(session, wait, wanted));
}

StatusReply ClaimUnit(Session& session, UnitLocks& locks, const NamedUnit& unit, Duration wait,
                      std::vector<StatusReply>* everyone)
{
    // Claimed by the name as given, before the locate sends anything; the reply that may be needed
    // to tell which unit an address means does not exist yet.
    locks.claim(unit.ref);
    std::optional<StatusReply> found;
    if (everyone) {
        *everyone = LocateUnits(session, wait);
        // Matching one unit gives exactly one entry, so front() is valid even when nobody
        // answered.
        found = MatchUnits({unit}, *everyone).front();
    } else {
        found = FindUnits(session, {unit}, wait).front();
    }
    if (!found)
        throw Failure(ExitCode::NoSuchUnit, NotFoundMessage(unit, wait), unit.text);
    // Both checks come before the second claim, so a unit that fails either is not claimed by its
    // reply.
    session.sockets().requireOneInterface(found->targetId());
    if (auto ambiguity = session.ambiguity(found->targetId()))
        throw Failure(ExitCode::Interference, *ambiguity, TargetKey(found->targetId()), Reason::SecondSource);
    // Claimed again with the reply, which carries the key that a unit named by address lacked at
    // the first claim.
    locks.claim(*found);
    return *found;
}

std::string NotFoundMessage(const NamedUnit& unit, Duration wait)
{
    return "no unit " + unit.text + " answered within " + SecondsText(wait) + " s";
}

} // namespace vel::ctl
