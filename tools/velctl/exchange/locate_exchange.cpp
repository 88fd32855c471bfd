#include "exchange/locate_exchange.h"

#include <algorithm>
#include <utility>

namespace vel::ctl {

LocateExchange::LocateExchange(Duration wait, std::vector<UnitRef> wanted, RequestChannel& channel)
    : wait_(wait), wanted_(std::move(wanted)), channel_(channel)
{
}

void LocateExchange::start(TimePoint now)
{
    started_ = now;
    send();
}

void LocateExchange::send()
{
    inFlight_ = channel_.send(kNoTarget, wire::Command::Locate);
    ++sent_;
    deadline_ = started_ + wait_ * sent_ / kRequests;
}

void LocateExchange::timeOut(TimePoint)
{
    if (sent_ < kRequests)
        send();
    else
        done_ = true;
}

bool LocateExchange::awaits(const StatusReply& reply) const
{
    return reply.type() == wire::code(wire::Command::Locate);
}

void LocateExchange::answer(const StatusReply& reply, TimePoint)
{
    const auto known = std::find_if(units_.begin(), units_.end(),
                                    [&](const StatusReply& unit) { return unit.targetId() == reply.targetId(); });
    if (known == units_.end())
        units_.push_back(reply);
    else
        *known = reply;
    if (!wanted_.empty() && allWantedFound())
        done_ = true;
}

bool LocateExchange::allWantedFound() const
{
    return std::all_of(wanted_.begin(), wanted_.end(), [&](const UnitRef& ref) {
        return std::any_of(units_.begin(), units_.end(), [&](const StatusReply& unit) { return Names(ref, unit); });
    });
}

} // namespace vel::ctl
