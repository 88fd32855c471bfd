/*
 * Wraps a locate exchange to note which socket each unit answered on, then uses those notes to
 * choose a route per unit. answer() and timeOut() record what they need and pass the event on to
 * locate_. RouteUnits() works on the collected list: a unit heard on one socket is routed there,
 * and one heard on several is refused.
 */
#include "exchange/heard_locate.h"

#include <algorithm>

#include "protocol/hex.h"

namespace vel::ctl {

HeardLocate::HeardLocate(LocateExchange& locate, const InterfaceSockets& sockets) : locate_(locate), sockets_(sockets)
{
}

void HeardLocate::answer(const StatusReply& reply, TimePoint now)
{
    // Refers to the latest datagram read, so the reply must be delivered before another is read.
    const std::size_t socket = sockets_.lastArrival();
    const auto known = std::find_if(heard_.begin(), heard_.end(), [&](const HeardUnit& unit) {
        return unit.socket == socket && unit.reply.targetId() == reply.targetId();
    });
    if (known == heard_.end())
        heard_.push_back({reply, socket});
    else
        known->reply = reply;
    locate_.answer(reply, now);
}

void HeardLocate::timeOut(TimePoint now)
{
    locate_.timeOut(now);
    waitOver_ = locate_.finished();
}

// With several sockets, an answer that finishes locate_ is not enough: the same unit may still
// answer on another, so only a time-out ends the wait.
bool HeardLocate::finished() const { return sockets_.count() > 1 ? waitOver_ : locate_.finished(); }

std::vector<std::size_t> AlsoHeardOn(const std::vector<HeardUnit>& heard, const HeardUnit& unit)
{
    std::vector<std::size_t> others;
    for (const HeardUnit& other : heard) {
        if (other.socket != unit.socket && other.reply.targetId() == unit.reply.targetId())
            others.push_back(other.socket);
    }
    return others;
}

void RouteUnits(InterfaceSockets& sockets, const std::vector<HeardUnit>& heard)
{
    for (const HeardUnit& unit : heard) {
        std::vector<std::size_t> answeredOn = AlsoHeardOn(heard, unit);
        if (answeredOn.empty()) {
            sockets.route(unit.reply.targetId(), unit.socket);
            continue;
        }
        answeredOn.push_back(unit.socket);
        // A unit heard on sockets 0 and 2 comes up twice in this loop; sorting gives both passes
        // the same text. Three names read "A, B and C".
        std::sort(answeredOn.begin(), answeredOn.end());
        std::string names;
        for (std::size_t i = 0; i < answeredOn.size(); ++i)
            names += (i == 0 ? "" : i + 1 == answeredOn.size() ? " and " : ", ") + sockets.interfaceName(answeredOn[i]);
        sockets.refuse(unit.reply.targetId(), "unit " + TargetKey(unit.reply.targetId()) + " answered on " + names +
                                                  "; choose one with --interface");
    }
}

} // namespace vel::ctl
