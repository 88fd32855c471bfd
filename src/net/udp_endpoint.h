#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/datagram_sender.h"
#include "net/network_interfaces.h"
#ifdef VEL_PACKET_TRACE
#include "trace/local_end.h"
#include "trace/packet_trace.h"
#endif

namespace vel {

namespace sockets {
struct Datagram;
}

// The longest host name there can be: a DNS name of 253 characters.
inline constexpr std::size_t kHostNameMax = 253;

// A host text fit for a message: the host itself, or, for a text longer than
// any host name, its start and its length.
std::string HostForMessage(const std::string& host);

// An IPv4 address as four octets, most significant first.
using Ipv4Address = std::array<std::uint8_t, 4>;

// The most datagrams one ReceiveBuffers call reads.
inline constexpr std::size_t kMostReceivedAtOnce = 256;

// One datagram of a batch received: where up to `size` of its bytes go, and
// what came (the bytes stored, 0 for none; and its source address).
struct ReceiveSlot {
    std::uint8_t* buffer = nullptr;
    std::size_t size = 0;
    std::size_t stored = 0;
    Ipv4Address sender{};
};

// The tool's one UDP socket: IPv4, broadcast off, not bound explicitly (the
// system picks an ephemeral port at the first send and replies arrive there).
// Its only multicast option is the outgoing interface, set when one is
// chosen; without one the system picks it as for any other destination.
// Sending happens on the UI thread and receiving on
// the receive thread; the socket layer allows one of each at a time.
class UdpEndpoint : public DatagramSender {
public:
    // `interfaceChoice`: the interface requests to a multicast address leave
    // by, a name or one of its IPv4 addresses; empty for the system's choice.
    UdpEndpoint(std::string host, std::uint16_t port, int receiveTimeoutMs, std::string interfaceChoice = {});
    ~UdpEndpoint() override;
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Creates the socket and sets its outgoing multicast interface when one
    // is chosen.  Throws SocketError if it cannot, or when the chosen
    // interface does not exist or has no IPv4 address.
    void activate();
    bool isActive() const { return socket_ >= 0; }
    // Closes the socket and activates anew for `host` and `interfaceChoice`,
    // as if made with them: a new socket on a new local port.  Nothing may
    // be receiving on the endpoint meanwhile.  Throws SocketError as
    // activate() does, the endpoint then left closed.
    void reopen(std::string host, std::string interfaceChoice);
    // The chosen interface once activate() has found it.
    const std::optional<NetworkInterface>& outgoingInterface() const { return outgoing_; }

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }

    // Resolves the host at every call (a dotted address as is, a name through
    // the resolver, its first IPv4 address) and sends one datagram.  A host
    // longer than any host name is refused as unresolvable, unasked.
    void SendBuffer(const std::uint8_t* data, std::size_t count) override;

    // Sends the datagrams in order as SendBuffer does each, resolving the
    // host once: on POSIX systems in as few system calls as the system allows.
    // A refused datagram throws BatchSendError, telling how many left before
    // it; a host that cannot be resolved, SocketError.
    void SendBuffers(std::span<const std::span<const std::uint8_t>> datagrams);

    // Waits up to the receive time-out for one datagram and reads at most
    // `size` bytes of it into `buffer`, leaving the rest of the buffer as it
    // was.  Returns the number of bytes stored; a longer datagram is cut to
    // `size`.  Returns 0 on time-out, after interrupt(), or when the wait
    // itself fails.  Throws SocketError when the read fails.
    std::size_t ReceiveBuffer(std::uint8_t* buffer, std::size_t size);

    // The same with a time-out of its own for this call, in milliseconds (0:
    // only a datagram already waiting), for a single thread that sends and
    // receives in turn.  On POSIX systems it reads with one system call per
    // datagram, the socket's receive time-out being changed only when the
    // time-out differs from the previous call's; interrupt() does not end its
    // wait.  When `sender` is given, the datagram's source address is stored
    // there.
    std::size_t ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs, Ipv4Address* sender = nullptr);

    // The same for a batch: waits up to `timeoutMs` for a first datagram as
    // the call above does, then takes the datagrams already waiting, one per
    // slot (at most kMostReceivedAtOnce), without waiting again.  Returns
    // how many slots were filled; on POSIX systems it reads them with one
    // system call.
    std::size_t ReceiveBuffers(std::span<ReceiveSlot> slots, int timeoutMs);

    // Makes the current and every later wait of ReceiveBuffer return at once.
    // Safe to call from any thread.
    void interrupt();

    // The local port the system gave the socket, or 0 before the first send.
    std::uint16_t localPort() const;

#ifdef VEL_PACKET_TRACE
    // Every datagram sent or received from now on is also recorded in
    // `trace` (null: none).  Set it before the receiving thread starts.
    // Packet traces are POSIX only (not built on Windows).
    void traceTo(PacketTrace* trace) { trace_ = trace; }
#endif

    // Where the latest send went (the host resolved then); 0.0.0.0 before
    // the first send.
    const Ipv4Address& lastDestination() const { return lastDestination_; }

    // Asks for a receive buffer of `bytes` (SO_RCVBUF; on Linux, beyond the
    // system's limit, SO_RCVBUFFORCE, which needs CAP_NET_ADMIN) and returns
    // the size granted, which Linux counts with its own bookkeeping included.
    int enlargeReceiveBuffer(int bytes);

    // The socket (net/socket_system.h), for waiting on several endpoints at
    // once; -1 before activate().
    std::intptr_t descriptor() const { return socket_; }

private:
    // What a read brought: the bytes stored of it, its sender given back and
    // the datagram recorded when tracing.
    std::size_t received(const sockets::Datagram& datagram, const std::uint8_t* buffer, std::size_t size,
                         Ipv4Address* sender = nullptr);

    std::string host_;
    std::uint16_t port_;
    std::string destination_; // "host:port", for a send error's text
    // The host when it is a dotted address; a name is resolved at each send.
    std::optional<std::uint32_t> literalHost_;
    int receiveTimeoutMs_;
    std::string interfaceChoice_;
    std::optional<NetworkInterface> outgoing_;
    // A file descriptor or a Winsock SOCKET (net/socket_system.h); -1 for none.
    std::intptr_t socket_ = -1;
    std::intptr_t wake_ = -1; // what interrupt() raises to end the receive wait
    int socketTimeoutMs_ = 0; // the socket's receive time-out; 0 while it blocks without one
    Ipv4Address lastDestination_{};
#ifdef VEL_PACKET_TRACE
    PacketTrace* trace_ = nullptr;
    LocalEnd sendingEnd_;   // of the sending thread
    LocalEnd receivingEnd_; // of the receiving thread
#endif
};

} // namespace vel
