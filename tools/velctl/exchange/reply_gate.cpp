#include "exchange/reply_gate.h"

#include "protocol/wire.h"

namespace vel::ctl {
namespace {

bool isMulticast(const Ipv4Address& address) { return address[0] >= 224 && address[0] <= 239; }

std::uint16_t idOf(const StatusReply& reply)
{
    const TargetId id = reply.targetId();
    return static_cast<std::uint16_t>(id[0] << 8 | id[1]);
}

} // namespace

bool ReplyGate::admits(const StatusReply& reply, const Ipv4Address& sender, const Ipv4Address& destination) const
{
    if (alsoAdmitted_ && sender == *alsoAdmitted_)
        return true;
    if (!isMulticast(destination))
        return sender == destination;
    const auto unit = units_.find(idOf(reply));
    if (unit != units_.end())
        return unit->second == sender;
    return reply.type() == wire::code(wire::Command::Locate);
}

Delivery ReplyGate::pass(ExchangeSet& exchanges, const StatusReply& reply, const Ipv4Address& sender,
                         const Ipv4Address& destination, TimePoint now)
{
    if (!admits(reply, sender, destination))
        return Delivery::ForeignSender;
    if (!exchanges.deliver(reply, now))
        return Delivery::Unmatched;
    if (reply.type() == wire::code(wire::Command::Locate))
        units_.emplace(idOf(reply), sender);
    return Delivery::Answer;
}

} // namespace vel::ctl
