#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/datagram_sender.h"
#include "net/network_interfaces.h"

namespace vel {

// The tool's one UDP socket: IPv4, broadcast off, not bound explicitly (the
// system picks an ephemeral port at the first send and replies arrive there).
// Its only multicast option is the outgoing interface, set when one is
// chosen; without one the system picks it as for any other destination.  Sending happens on the UI thread and receiving on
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
    // The chosen interface once activate() has found it.
    const std::optional<NetworkInterface>& outgoingInterface() const { return outgoing_; }

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }

    // Resolves the host at every call (a dotted address as is, a name through
    // the resolver, its first IPv4 address) and sends one datagram.
    void SendBuffer(const std::uint8_t* data, std::size_t count) override;

    // Waits up to the receive time-out for one datagram and reads at most
    // `size` bytes of it into `buffer`, leaving the rest of the buffer as it
    // was.  Returns the number of bytes stored; a longer datagram is cut to
    // `size`.  Returns 0 on time-out, after interrupt(), or when the wait
    // itself fails.  Throws SocketError when the read fails.
    std::size_t ReceiveBuffer(std::uint8_t* buffer, std::size_t size);

    // The same with a time-out of its own for this call, in milliseconds (0:
    // only a datagram already waiting), for a single thread that sends and
    // receives in turn.  It reads with one system call per datagram, the
    // socket's receive time-out being changed only when the time-out differs
    // from the previous call's; interrupt() does not end its wait.
    std::size_t ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs);

    // Makes the current and every later wait of ReceiveBuffer return at once.
    // Safe to call from any thread.
    void interrupt();

    // The local port the system gave the socket, or 0 before the first send.
    std::uint16_t localPort() const;

    // The socket's descriptor, for waiting on several endpoints at once; -1
    // before activate().
    int descriptor() const { return socket_; }

private:
    std::string host_;
    std::uint16_t port_;
    int receiveTimeoutMs_;
    std::string interfaceChoice_;
    std::optional<NetworkInterface> outgoing_;
    int socket_ = -1;
    int interruptFd_ = -1;
    int socketTimeoutMs_ = 0; // the socket's receive time-out; 0 while it blocks without one
};

} // namespace vel
