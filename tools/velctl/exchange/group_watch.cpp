/*
 * Watches the group for requests that the run did not send itself and turns each into interference
 * on the exchanges concerned. The constructor joins the group and collects this host's addresses;
 * read() then drains the socket, drops locates and the run's own requests by way of ours(), and
 * hands the rest to the ExchangeSet.
 */
#include "exchange/group_watch.h"

#include <algorithm>

#include "protocol/address_text.h"
#include "protocol/wire.h"

namespace vel::ctl {
namespace {

std::uint32_t networkOrder(const Ipv4Address& address)
{
    std::uint32_t value = 0;
    std::copy(address.begin(), address.end(), reinterpret_cast<std::uint8_t*>(&value));
    return value;
}

std::uint32_t hostOrder(const Ipv4Address& address)
{
    return std::uint32_t{address[0]} << 24 | std::uint32_t{address[1]} << 16 | std::uint32_t{address[2]} << 8 |
           address[3];
}

std::vector<unsigned> interfacesOf(InterfaceSockets& sockets)
{
    std::vector<unsigned> indexes;
    for (std::size_t i = 0; i < sockets.count(); ++i) {
        if (const auto& outgoing = sockets.endpoint(i).outgoingInterface())
            indexes.push_back(outgoing->index);
    }
    return indexes;
}

} // namespace

GroupWatch::GroupWatch(const Ipv4Address& group, InterfaceSockets& own)
    : own_(own), socket_(sockets::OpenGroupListener(networkOrder(group), wire::kPort, interfacesOf(own)))
{
    for (const NetworkInterface& entry : ListIPv4Interfaces()) {
        if (const auto address = ParseAddressText(entry.address))
            hostAddresses_.push_back(hostOrder(*address));
    }
}

GroupWatch::~GroupWatch() { sockets::Close(socket_); }

bool GroupWatch::ours(const sockets::Datagram& datagram)
{
    // The ports are collected anew on each call until every socket has one, since a socket without
    // a local port yet is left out; after that the list is kept.
    if (ownPorts_.size() < own_.count()) {
        ownPorts_.clear();
        for (std::size_t i = 0; i < own_.count(); ++i) {
            if (const std::uint16_t port = own_.endpoint(i).localPort())
                ownPorts_.push_back(port);
        }
    }
    // Both must match: another program on this host shares the address, and another host may use
    // the same port number.
    return std::find(ownPorts_.begin(), ownPorts_.end(), datagram.sourcePort) != ownPorts_.end() &&
           std::find(hostAddresses_.begin(), hostAddresses_.end(), datagram.sourceAddress) != hostAddresses_.end();
}

void GroupWatch::read(ExchangeSet& exchanges, TimePoint now)
{
    std::array<sockets::DatagramSlot, kBatch> slots;
    std::size_t count = kBatch;
    // A full batch may mean that more is waiting, so reading goes on until one comes back short:
    // 20 requests take two reads, of 16 and 4.
    while (count == kBatch) {
        for (std::size_t i = 0; i < kBatch; ++i)
            slots[i] = {buffers_[i].data(), buffers_[i].size(), {}};
        count = sockets::ReadDatagrams(socket_, slots, 0, socketTimeoutMs_);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* request = buffers_[i].data();
            // The length is tested first because the buffers are reused, and a short datagram
            // would leave bytes of an earlier one where the marker is looked for.
            if (slots[i].datagram.length < wire::kHeaderLength || request[wire::kRequestMarker] != wire::kMarker0 ||
                request[wire::kRequestMarker + 1] != wire::kMarker1)
                continue;
            const std::uint8_t command = request[wire::kRequestCommand];
            const TargetId unit{request[wire::kRequestTargetId], request[wire::kRequestTargetId + 1]};
            if (command == wire::code(wire::Command::Locate) || ours(slots[i].datagram))
                continue;
            exchanges.interfere(unit, AnotherMaster(unit, command), now);
        }
    }
}

} // namespace vel::ctl
