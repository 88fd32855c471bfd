#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "exchange/send_refusals.h"
#include "net/udp_endpoint.h"
#include "protocol/target_id.h"

namespace vel::ctl {

// The run's sockets: one that leaves by the system's choice of interface, or
// one for each chosen interface.  A request to a unit leaves by the socket
// the unit was routed to (the interface it answered a locate on); a request
// to 00 00, or to a unit not routed, leaves by every socket.  Replies are
// read from whichever socket has one, and the socket is remembered.  A
// request the network refuses is lost, not an error: it is noted in
// refusals() and the rest go on (see SendRefusals).
class InterfaceSockets final : public DatagramSender {
public:
    // `named`: interfaces given by name or address; `all`: every interface
    // that carries multicast as well (see ChooseInterfaces).
    InterfaceSockets(std::string address, std::vector<std::string> named, bool all);

    // Chooses the interfaces and opens a socket for each.  Throws SocketError
    // when one cannot be opened, a named interface is missing, or `all` finds
    // none.
    void activate();

    std::size_t count() const { return endpoints_.size(); }
    // The interface socket `index` leaves by; empty for the system's choice.
    std::string interfaceName(std::size_t index) const;

    // Requests to `unit` leave by socket `index` from now on.
    void route(TargetId unit, std::size_t index);
    // `unit` answered on several interfaces: addressing it fails with `why`.
    void refuse(TargetId unit, std::string why);
    // Throws Failure (Usage) when `unit` was refused: a run must not address it.
    void requireOneInterface(TargetId unit) const;

    // Reads the target ID of the request (bytes 2 and 3) to choose the
    // socket.  Throws nothing when the send is refused: see refusals().
    void SendBuffer(const std::uint8_t* data, std::size_t count) override;

    // Sends the datagrams in order as SendBuffer does each; through one
    // socket in as few system calls as the system allows.
    void SendBuffers(std::span<const std::span<const std::uint8_t>> datagrams);

    // The requests refused so far.
    const SendRefusals& refusals() const { return refusals_; }

    // Waits up to `timeoutMs` (0: only what is waiting) for a datagram on any
    // socket, then reads the datagrams waiting on that socket as
    // UdpEndpoint::ReceiveBuffers does, one a slot; 0 when none came.
    std::size_t receive(std::span<ReceiveSlot> slots, int timeoutMs);
    // The socket the last datagrams read came in on.
    std::size_t lastArrival() const { return lastArrival_; }
    // Where the latest send on socket `index` went.
    const Ipv4Address& lastDestination(std::size_t index) const { return endpoints_[index]->lastDestination(); }
    UdpEndpoint& endpoint(std::size_t index) { return *endpoints_[index]; }

private:
    std::string address_;
    std::vector<std::string> named_;
    bool all_;
    std::vector<std::unique_ptr<UdpEndpoint>> endpoints_;
    std::vector<std::intptr_t> handles_; // one for each endpoint
    std::map<TargetId, std::size_t> routes_;
    std::map<TargetId, std::string> refused_;
    std::size_t lastArrival_ = 0;
    SendRefusals refusals_;
};

} // namespace vel::ctl
