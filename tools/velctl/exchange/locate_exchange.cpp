/*
 * Sends the locate requests at even steps of the wait and merges the answers by unit ID. start()
 * sends the first, and timeOut() sends the next or, after the last, ends the exchange. answer()
 * can end it sooner, by a countdown when the wanted units are all given by ID and by a search
 * otherwise.
 */
#include "exchange/locate_exchange.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace vel::ctl {

LocateExchange::LocateExchange(Duration wait, std::vector<UnitRef> wanted, RequestChannel& channel)
    : wait_(wait), wanted_(std::move(wanted)), channel_(channel)
{
    if (wanted_.empty())
        return;
    unheardIds_.assign(std::size_t{1} << 16, false);
    for (const UnitRef& ref : wanted_) {
        const auto* id = std::get_if<TargetId>(&ref);
        // One reference that is not an ID makes the countdown useless; answer() then leaves the
        // partly filled table alone.
        if (!id) {
            wantedById_ = false;
            return;
        }
        // ID 1A 07 gives key 0x1A07, or 6663, within the 65536 flags.
        const std::size_t key = std::size_t{(*id)[0]} << 8 | (*id)[1];
        // An ID wanted twice counts once, or unheard_ would not get back to zero.
        if (!unheardIds_[key]) {
            unheardIds_[key] = true;
            ++unheard_;
        }
    }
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
    // Measured from started_, so a late time-out does not stretch the wait: 900 ms gives deadlines
    // at 300, 600 and 900 ms.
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
    if (known == units_.end()) {
        units_.push_back(reply);
        const std::size_t key = std::size_t{reply.targetId()[0]} << 8 | reply.targetId()[1];
        if (wantedById_ && !unheardIds_.empty() && unheardIds_[key]) {
            unheardIds_[key] = false;
            --unheard_;
        }
    } else {
        *known = reply;
    }
    if (!wanted_.empty() && (wantedById_ ? unheard_ == 0 : allWantedFound()))
        done_ = true;
}

bool LocateExchange::allWantedFound() const
{
    return std::all_of(wanted_.begin(), wanted_.end(), [&](const UnitRef& ref) {
        return std::any_of(units_.begin(), units_.end(), [&](const StatusReply& unit) { return Names(ref, unit); });
    });
}

} // namespace vel::ctl
