#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "exchange/exchange_set.h"
#include "exchange/group_watch.h"
#include "net/udp_endpoint.h"

namespace vel::ctl {

// What became of one received reply.
enum class Delivery {
    Answer,        // it answered a request in flight
    ForeignSender, // it came from an address no reply may come from
    Unmatched,     // it answered no request in flight
    SecondSource,  // it shows that something besides the unit answers as the unit
};

// Which address a reply must come from before it may answer anything.
// Requests go to one address.  When that is a host (a unit's own address),
// every reply must come from it.  When it is a multicast group, a locate
// answer may come from any address, and the address a unit's first accepted
// answer came from is that unit's: every other reply not from the address of
// the unit it names is refused.  The unit's reply port is not checked: a
// unit's source port is not part of the protocol.
//
// A refused reply that carries the number of one of our requests is
// evidence of a second source: a locate answer naming a unit already heard
// from another address makes that unit ambiguous (and ends the unit's
// exchange when it comes once the unit's run has begun); a reply naming the
// unit a request went to ends that unit's exchange.
//
// Where the group is watched for other masters, it is read before a reply
// whose status word can end an exchange is judged: a unit that another
// master reset a moment ago answers "not in loader mode", and what made it
// so is already waiting on the group.
class ReplyGate {
public:
    // Hands `reply`, received from `sender` while requests went to
    // `destination`, to the exchanges if its sender may answer.
    Delivery pass(ExchangeSet& exchanges, const StatusReply& reply, const Ipv4Address& sender,
                  const Ipv4Address& destination, TimePoint now);

    // Replies from `address` are admitted as well: where a unit answers
    // from after it has been given that address.
    void admitAlso(const Ipv4Address& address) { alsoAdmitted_ = address; }
    // The group watch to read before judging a status word; null: none.
    void readFirst(GroupWatch* watch) { watch_ = watch; }

    // The addresses a unit answered a locate from, the first first, when
    // there were several; empty otherwise.
    std::vector<Ipv4Address> sourcesOf(TargetId unit) const;

private:
    bool admits(const StatusReply& reply, const Ipv4Address& sender, const Ipv4Address& destination) const;
    Delivery refused(ExchangeSet& exchanges, const StatusReply& reply, const Ipv4Address& sender,
                     const Ipv4Address& destination, TimePoint now);

    // Each located unit's address, by ID (first byte high).
    std::unordered_map<std::uint16_t, Ipv4Address> units_;
    // Units that answered a locate from several addresses: all of them, by ID.
    std::map<std::uint16_t, std::vector<Ipv4Address>> ambiguous_;
    // The numbers of the locate requests that units answered: a locate's
    // answer can come once the exchanges that sent it have given way to the
    // units' runs.
    std::vector<std::uint16_t> locates_;
    std::optional<Ipv4Address> alsoAdmitted_;
    GroupWatch* watch_ = nullptr;
};

} // namespace vel::ctl
