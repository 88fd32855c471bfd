/*
 * Decides whether a received reply may reach the exchanges, by comparing its sender with the
 * address expected for the unit it names. pass() asks admits() first; an admitted reply is
 * delivered, and an accepted locate answer teaches the gate that unit's address for later checks.
 * A reply not admitted goes to refused(), which sorts plain strangers from evidence of a second
 * source.
 */
#include "exchange/reply_gate.h"

#include <algorithm>

#include "protocol/reply_decision.h"
#include "protocol/wire.h"

namespace vel::ctl {
namespace {

bool isMulticast(const Ipv4Address& address) { return address[0] >= 224 && address[0] <= 239; }

std::uint16_t idOf(TargetId id) { return static_cast<std::uint16_t>(id[0] << 8 | id[1]); }

// Whether the reply's status word may end a unit's exchange: any reply but
// a locate answer and a record's acknowledgement that lets the run go on.
bool judgedOnStatus(const StatusReply& reply)
{
    if (reply.type() == wire::code(wire::Command::Locate))
        return false;
    // An accepted record acknowledgement is left out, so the normal flow of a run does not read
    // the group watch for each record.
    return reply.type() != wire::code(wire::Command::ProgramRecord) ||
           JudgeAcknowledgement(reply.status()) != AcknowledgeVerdict::Accepted;
}

} // namespace

bool ReplyGate::admits(const StatusReply& reply, const Ipv4Address& sender, const Ipv4Address& destination) const
{
    if (alsoAdmitted_ && sender == *alsoAdmitted_)
        return true;
    if (!isMulticast(destination))
        return sender == destination;
    const auto unit = units_.find(idOf(reply.targetId()));
    // Once a unit's address is known, this holds for its locate answers too, which is how a second
    // source's answer ends up in refused().
    if (unit != units_.end())
        return unit->second == sender;
    return reply.type() == wire::code(wire::Command::Locate);
}

Delivery ReplyGate::refused(ExchangeSet& exchanges, const StatusReply& reply, const Ipv4Address& sender,
                            const Ipv4Address& destination, TimePoint now)
{
    const std::uint16_t id = idOf(reply.targetId());
    const auto unit = units_.find(id);
    // locates_ still knows a locate's number when the exchange set may no longer do so.
    const bool ourLocate = exchanges.issued(reply.sequence()) ||
                           std::find(locates_.begin(), locates_.end(), reply.sequence()) != locates_.end();
    if (isMulticast(destination) && reply.type() == wire::code(wire::Command::Locate) && unit != units_.end() &&
        ourLocate) {
        std::vector<Ipv4Address>& sources = ambiguous_[id];
        if (sources.empty())
            sources.push_back(unit->second);
        if (std::find(sources.begin(), sources.end(), sender) == sources.end())
            sources.push_back(sender);
        // Heard once the unit's run has begun: it ends the run.
        exchanges.interfere(reply.targetId(), SecondLocateAnswer(reply.targetId(), unit->second, sender), now);
        return Delivery::SecondSource;
    }
    Exchange* exchange = exchanges.sentTo(reply.sequence());
    // The reply is evidence just when its number belongs to an unfinished exchange with the very
    // unit it names; otherwise it is a stranger's and changes nothing.
    if (!exchange || exchange->finished() || exchange->unit() != reply.targetId())
        return Delivery::ForeignSender;
    const Ipv4Address& expected = isMulticast(destination) && unit != units_.end() ? unit->second : destination;
    exchange->interfere(ForeignReply(reply, sender, expected), now);
    return Delivery::SecondSource;
}

Delivery ReplyGate::pass(ExchangeSet& exchanges, const StatusReply& reply, const Ipv4Address& sender,
                         const Ipv4Address& destination, TimePoint now)
{
    if (!admits(reply, sender, destination))
        return refused(exchanges, reply, sender, destination, now);
    // Must come before deliver(), which can end the exchange on this status word; the watch could
    // then no longer put the cause first.
    if (watch_ && judgedOnStatus(reply))
        watch_->read(exchanges, now);
    switch (exchanges.deliver(reply, now)) {
    case ExchangeDelivery::Answer: break;
    case ExchangeDelivery::Unmatched: return Delivery::Unmatched;
    case ExchangeDelivery::Disagrees: return Delivery::SecondSource;
    }
    if (reply.type() == wire::code(wire::Command::Locate)) {
        // emplace leaves an existing entry alone, so the first accepted address stays the unit's,
        // even after an answer from the address given to admitAlso().
        units_.emplace(idOf(reply.targetId()), sender);
        if (std::find(locates_.begin(), locates_.end(), reply.sequence()) == locates_.end())
            locates_.push_back(reply.sequence());
    }
    return Delivery::Answer;
}

std::vector<Ipv4Address> ReplyGate::sourcesOf(TargetId unit) const
{
    const auto found = ambiguous_.find(idOf(unit));
    return found == ambiguous_.end() ? std::vector<Ipv4Address>{} : found->second;
}

} // namespace vel::ctl
