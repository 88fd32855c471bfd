/*
 * Exchanges UDP datagrams with one host and port through a socket handle and a wake handle, which
 * activate() opens and reopen() or the destructor closes. A send turns the host into an address,
 * notes it in lastDestination_ and hands the bytes to the socket layer. The receive calls differ
 * in how they wait, but each passes what it read through received(), which works out the stored
 * length and reports the sender. While the socket is closed, sends throw and receives return 0.
 */
#include "net/udp_endpoint.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "net/socket_system.h"

namespace vel {
namespace {

// An address in host byte order as four octets, most significant first.
Ipv4Address octets(std::uint32_t address)
{
    // Each cast keeps the low eight bits, so 0xC0A80114 becomes 192, 168, 1, 20 whatever the
    // machine's byte order.
    return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

// "192.168.1.20:16388" for a diagnostic line.
std::string peerText(const Ipv4Address& address, std::uint16_t port)
{
    std::uint32_t networkOrder = 0;
    // The octets already lie in network order, so they are copied as they stand; shifting them
    // together would give host order instead.
    std::memcpy(&networkOrder, address.data(), sizeof networkOrder);
    return Ipv4Text(networkOrder) + ":" + std::to_string(port);
}

// Notes a send the socket layer refused and lets the error go on.
template <typename Send> void diagnoseRefusal(const std::string& destination, Send&& send)
{
    try {
        send();
    } catch (const SocketError& error) {
        Diagnose(DiagnosticArea::Net, [&] { return "send to " + destination + " failed: " + error.what(); });
        // The bare throw passes on the same error object, so a class derived from SocketError
        // reaches the caller with its own type and data.
        throw;
    }
}

#ifdef VEL_PACKET_TRACE
std::uint32_t hostOrder(const Ipv4Address& address)
{
    // Each of the top three octets is widened before its shift: promoted to int only, 192 << 24
    // would not fit.
    return std::uint32_t{address[0]} << 24 | std::uint32_t{address[1]} << 16 | std::uint32_t{address[2]} << 8 |
           address[3];
}
#endif

} // namespace

std::string HostForMessage(const std::string& host)
{
    constexpr std::size_t kShownStart = 40;
    if (host.size() <= kHostNameMax)
        return host;
    // A text of 300 characters gives its first 40 followed by "... (300 characters)".
    return host.substr(0, kShownStart) + "... (" + std::to_string(host.size()) + " characters)";
}

// destination_ is built from the members, since the host parameter has been moved from by then.
// This relies on host_ and port_ being declared before destination_.
UdpEndpoint::UdpEndpoint(std::string host, std::uint16_t port, int receiveTimeoutMs, std::string interfaceChoice)
    : host_(std::move(host)), port_(port), destination_(host_ + ":" + std::to_string(port_)),
      receiveTimeoutMs_(receiveTimeoutMs), interfaceChoice_(std::move(interfaceChoice))
{
}

UdpEndpoint::~UdpEndpoint()
{
    if (socket_ >= 0)
        sockets::Close(socket_);
    if (wake_ >= 0)
        sockets::Close(wake_);
}

void UdpEndpoint::activate()
{
    // The interface is looked up before any handle exists, so a throw here leaves nothing to
    // close. Both handles must be -1 on entry, because they are overwritten without being closed.
    const std::optional<NetworkInterface> outgoing =
        interfaceChoice_.empty() ? std::nullopt : std::optional(ResolveInterface(interfaceChoice_));
    const sockets::Handle socket = sockets::OpenUdpSocket();
    try {
        if (outgoing)
            sockets::ChooseMulticastInterface(socket, *outgoing);
        wake_ = sockets::OpenWakeSignal();
    } catch (...) {
        // The new socket is still only a local here, and the destructor would not find it.
        sockets::Close(socket);
        throw;
    }
    // Set only after every step that needs cleaning up has succeeded, so a failure before this
    // leaves isActive() false.
    socket_ = socket;
    outgoing_ = outgoing;
    literalHost_ = sockets::Ipv4Literal(host_);
}

void UdpEndpoint::reopen(std::string host, std::string interfaceChoice)
{
    // Each handle goes back to -1 once closed, so if activate() throws below, the destructor does
    // not close it a second time.
    for (std::intptr_t* handle : {&socket_, &wake_}) {
        if (*handle >= 0)
            sockets::Close(*handle);
        *handle = -1;
    }
    host_ = std::move(host);
    destination_ = host_ + ":" + std::to_string(port_);
    interfaceChoice_ = std::move(interfaceChoice);
    outgoing_.reset();
    literalHost_.reset();
    // The time-out belonged to the closed socket. Kept, it would make the first timed read believe
    // the new socket already has it.
    socketTimeoutMs_ = 0;
    lastDestination_ = {};
#ifdef VEL_PACKET_TRACE
    sendingEnd_ = {};
    receivingEnd_ = {};
#endif
    activate();
}

void UdpEndpoint::SendBuffer(const std::uint8_t* data, std::size_t count)
{
    if (socket_ < 0)
        throw SocketError("Socket error: the UDP socket is not open");
    const std::uint32_t destination = literalHost_ ? *literalHost_ : sockets::ResolveIPv4(host_);
    // The resolved address is in network order, so its bytes in memory are the octets in reading
    // order. It is noted before the send and therefore stands even when the send is refused.
    std::memcpy(lastDestination_.data(), &destination, lastDestination_.size());
    diagnoseRefusal(destination_, [&] { sockets::SendTo(socket_, destination, port_, data, count, destination_); });
    Diagnose(DiagnosticArea::Net,
             [&] { return "sent " + std::to_string(count) + " bytes to " + peerText(lastDestination_, port_); });
#ifdef VEL_PACKET_TRACE
    if (trace_ != nullptr) {
        const TraceEndpoint to{hostOrder(lastDestination_), port_};
        trace_->record(sendingEnd_.toward(static_cast<int>(socket_), to.address), to, data, count);
    }
#endif
}

void UdpEndpoint::SendBuffers(std::span<const std::span<const std::uint8_t>> datagrams)
{
    if (socket_ < 0)
        throw SocketError("Socket error: the UDP socket is not open");
    // An empty batch returns before the host is resolved, leaving lastDestination_ as it was.
    if (datagrams.empty())
        return;
    const std::uint32_t destination = literalHost_ ? *literalHost_ : sockets::ResolveIPv4(host_);
    std::memcpy(lastDestination_.data(), &destination, lastDestination_.size());
    diagnoseRefusal(destination_, [&] { sockets::SendAllTo(socket_, destination, port_, datagrams, destination_); });
    Diagnose(DiagnosticArea::Net, [&] {
        return "sent " + std::to_string(datagrams.size()) + " datagrams to " + peerText(lastDestination_, port_);
    });
#ifdef VEL_PACKET_TRACE
    if (trace_ != nullptr) {
        const TraceEndpoint to{hostOrder(lastDestination_), port_};
        for (const std::span<const std::uint8_t> datagram : datagrams)
            trace_->record(sendingEnd_.toward(static_cast<int>(socket_), to.address), to, datagram.data(),
                           datagram.size());
    }
#endif
}

std::size_t UdpEndpoint::received(const sockets::Datagram& datagram, [[maybe_unused]] const std::uint8_t* buffer,
                                  std::size_t size, Ipv4Address* sender)
{
    // The datagram's length can exceed the buffer: 1500 bytes read into 512 give a stored count of
    // 512, and the diagnostic line says both.
    const std::size_t stored = std::min(datagram.length, size);
    if (sender != nullptr)
        *sender = octets(datagram.sourceAddress);
    if (datagram.length != 0)
        Diagnose(DiagnosticArea::Net, [&] {
            return "received " + std::to_string(datagram.length) + " bytes from " +
                   peerText(octets(datagram.sourceAddress), datagram.sourcePort) +
                   (stored < datagram.length ? ", kept " + std::to_string(stored) : std::string());
        });
#ifdef VEL_PACKET_TRACE
    if (trace_ != nullptr && datagram.length != 0) {
        const TraceEndpoint from{datagram.sourceAddress, datagram.sourcePort};
        trace_->record(from, receivingEnd_.toward(static_cast<int>(socket_), from.address), buffer, stored,
                       datagram.length);
    }
#endif
    return stored;
}

std::size_t UdpEndpoint::ReceiveBuffer(std::uint8_t* buffer, std::size_t size)
{
    // This wait watches the wake handle as well as the socket, which is how interrupt() ends it;
    // the socket's own time-out is not involved.
    if (socket_ < 0 || !sockets::WaitForDatagram(socket_, wake_, receiveTimeoutMs_))
        return 0;
    return received(sockets::ReadWaitingDatagram(socket_, buffer, size), buffer, size);
}

std::size_t UdpEndpoint::ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs, Ipv4Address* sender)
{
    if (socket_ < 0)
        return 0;
    // Zero and negative time-outs both take only what is already waiting. Otherwise
    // socketTimeoutMs_ goes along, so that an unchanged time-out need not be set again.
    const sockets::Datagram datagram = timeoutMs <= 0
                                           ? sockets::ReadWaitingDatagram(socket_, buffer, size)
                                           : sockets::ReadDatagram(socket_, buffer, size, timeoutMs, socketTimeoutMs_);
    return received(datagram, buffer, size, sender);
}

std::size_t UdpEndpoint::ReceiveBuffers(std::span<ReceiveSlot> slots, int timeoutMs)
{
    if (socket_ < 0 || slots.empty())
        return 0;
    std::array<sockets::DatagramSlot, kMostReceivedAtOnce> read; // only the slots in use are filled in
    // With 300 slots only the first 256 are offered to the read; a caller wanting more calls
    // again.
    const std::size_t most = std::min(slots.size(), read.size());
    for (std::size_t i = 0; i < most; ++i)
        read[i] = {slots[i].buffer, slots[i].size, {}};
    const std::size_t count =
        sockets::ReadDatagrams(socket_, std::span(read.data(), most), timeoutMs, socketTimeoutMs_);
    // Slots from `count` on keep their old `stored` and `sender`, so the caller must go by the
    // returned count.
    for (std::size_t i = 0; i < count; ++i)
        slots[i].stored = received(read[i].datagram, slots[i].buffer, slots[i].size, &slots[i].sender);
    return count;
}

void UdpEndpoint::interrupt()
{
    if (wake_ >= 0)
        sockets::RaiseWakeSignal(wake_);
}

int UdpEndpoint::enlargeReceiveBuffer(int bytes)
{
    return socket_ < 0 ? 0 : sockets::EnlargeReceiveBuffer(socket_, bytes);
}

std::uint16_t UdpEndpoint::localPort() const { return socket_ < 0 ? 0 : sockets::LocalPort(socket_); }

} // namespace vel
