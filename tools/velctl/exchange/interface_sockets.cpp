/*
 * Puts one or several UDP sockets behind a single sender and receiver. activate() comes before any
 * send or receive: it fills endpoints_ and handles_, which share one index, and route(),
 * interfaceName() and lastArrival() speak in that index too. Sending looks up routes_ but not
 * refused_, so a caller must ask requireOneInterface() itself before addressing a unit. A
 * SocketError during a send goes into refusals_ instead of up to the caller, while one from
 * activate() reaches the caller.
 */
#include "exchange/interface_sockets.h"

#include <optional>
#include <string>
#include <utility>

#include "exchange/interface_choice.h"
#include "net/socket_system.h"
#include "protocol/hex.h"
#include "protocol/wire.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

// Receives that give no time-out of their own; every receive here gives one.
constexpr int kDefaultReceiveMs = 1000;

} // namespace

InterfaceSockets::InterfaceSockets(std::string address, std::vector<std::string> named, bool all)
    : address_(std::move(address)), named_(std::move(named)), all_(all)
{
}

void InterfaceSockets::activate()
{
    if (named_.empty() && !all_) {
        endpoints_.push_back(std::make_unique<UdpEndpoint>(address_, wire::kPort, kDefaultReceiveMs));
    } else {
        for (const std::string& name : ChooseInterfaces(ListIPv4Interfaces(), named_, all_))
            endpoints_.push_back(std::make_unique<UdpEndpoint>(address_, wire::kPort, kDefaultReceiveMs, name));
        if (endpoints_.empty())
            throw SocketError("No interface of this host is up and carries multicast");
    }
    // handles_ is filled in the order of endpoints_, so the position that the wait in receive()
    // returns is also the endpoint to read.
    for (const auto& endpoint : endpoints_) {
        endpoint->activate();
        handles_.push_back(endpoint->descriptor());
    }
}

std::string InterfaceSockets::interfaceName(std::size_t index) const
{
    const auto& outgoing = endpoints_[index]->outgoingInterface();
    return outgoing ? outgoing->name : std::string();
}

// A later call replaces the earlier route. `index` must be below count(), as SendBuffer uses it to
// pick the endpoint.
void InterfaceSockets::route(TargetId unit, std::size_t index) { routes_[unit] = index; }

void InterfaceSockets::refuse(TargetId unit, std::string why) { refused_[unit] = std::move(why); }

void InterfaceSockets::requireOneInterface(TargetId unit) const
{
    if (const auto refused = refused_.find(unit); refused != refused_.end())
        throw Failure(ExitCode::Usage, refused->second, TargetKey(unit));
}

void InterfaceSockets::SendBuffer(const std::uint8_t* data, std::size_t count)
{
    const std::span<const std::uint8_t> request(data, count);
    // Refused when it cannot leave by one of the sockets it is for.
    std::optional<std::string> refusal;
    // Catching inside the lambda lets the remaining sockets still send after one has failed; with
    // several failures the last text is the one noted.
    const auto sendBy = [&](UdpEndpoint& endpoint) {
        try {
            endpoint.SendBuffer(data, count);
        } catch (const SocketError& error) {
            refusal = error.what();
        }
    };
    // Both ID bytes must lie inside the datagram before they are read; a shorter one counts as not
    // routed and leaves by every socket.
    const auto routed = count >= wire::kRequestTargetId + 2
                            ? routes_.find({data[wire::kRequestTargetId], data[wire::kRequestTargetId + 1]})
                            : routes_.end();
    if (routed != routes_.end() && routed->first != kNoTarget) {
        sendBy(*endpoints_[routed->second]);
    } else {
        for (const auto& endpoint : endpoints_)
            sendBy(*endpoint);
    }
    if (refusal)
        refusals_.refused(request, *refusal);
    else
        refusals_.sent(request);
}

void InterfaceSockets::SendBuffers(std::span<const std::span<const std::uint8_t>> datagrams)
{
    // Datagrams for different units may have different routes, so with several sockets each is
    // sent on its own.
    if (endpoints_.size() > 1) {
        for (const std::span<const std::uint8_t> datagram : datagrams)
            SendBuffer(datagram.data(), datagram.size());
        return;
    }
    // Past a refused datagram the rest are tried: a full queue (ENOBUFS)
    // may take them.
    while (!datagrams.empty()) {
        std::size_t sent = datagrams.size();
        std::optional<std::string> refusal;
        try {
            endpoints_.front()->SendBuffers(datagrams);
        } catch (const BatchSendError& error) {
            sent = error.sent();
            refusal = error.what();
        } catch (const SocketError& error) { // the host did not resolve: none can leave
            for (const std::span<const std::uint8_t> datagram : datagrams)
                refusals_.refused(datagram, error.what());
            return;
        }
        for (const std::span<const std::uint8_t> datagram : datagrams.first(sent))
            refusals_.sent(datagram);
        if (!refusal)
            return;
        // Of five datagrams with sent() at 2, the first two are noted as sent, the third as
        // refused, and the next pass tries the last two. Each pass drops at least the refused one,
        // so the loop ends.
        refusals_.refused(datagrams[sent], *refusal);
        datagrams = datagrams.subspan(sent + 1);
    }
}

std::size_t InterfaceSockets::receive(std::span<ReceiveSlot> slots, int timeoutMs)
{
    if (endpoints_.size() == 1)
        return endpoints_.front()->ReceiveBuffers(slots, timeoutMs);

    // Starting after the socket read last, so that no interface starves another.
    const std::size_t ready = sockets::WaitForAnyDatagram(handles_, (lastArrival_ + 1) % handles_.size(), timeoutMs);
    // The handle count stands for "no datagram came"; lastArrival_ then keeps its value.
    if (ready == handles_.size())
        return 0;
    // With three sockets and the last read on socket 2, the next wait starts at (2 + 1) % 3 = 0.
    lastArrival_ = ready;
    // The wait has already used the time-out, so this read takes what is there without waiting
    // again.
    return endpoints_[ready]->ReceiveBuffers(slots, 0);
}

} // namespace vel::ctl
