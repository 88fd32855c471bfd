#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/datagram_sender.h"

namespace vel {

// The tool's one UDP socket: IPv4, broadcast off, no multicast options, not
// bound explicitly (the system picks an ephemeral port at the first send and
// replies arrive there).  Sending happens on the UI thread and receiving on
// the receive thread; the socket layer allows one of each at a time.
class UdpEndpoint : public DatagramSender {
public:
    UdpEndpoint(std::string host, std::uint16_t port, int receiveTimeoutMs);
    ~UdpEndpoint() override;
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Creates the socket.  Throws SocketError if it cannot.
    void activate();
    bool isActive() const { return socket_ >= 0; }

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
    // receives in turn.  On POSIX systems it reads with one system call per
    // datagram, the socket's receive time-out being changed only when the
    // time-out differs from the previous call's; interrupt() does not end its
    // wait.
    std::size_t ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs);

    // Makes the current and every later wait of ReceiveBuffer return at once.
    // Safe to call from any thread.
    void interrupt();

    // The local port the system gave the socket, or 0 before the first send.
    std::uint16_t localPort() const;

private:
    std::string host_;
    std::uint16_t port_;
    int receiveTimeoutMs_;
    // A file descriptor or a Winsock SOCKET (net/socket_system.h); -1 for none.
    std::intptr_t socket_ = -1;
    std::intptr_t wake_ = -1; // what interrupt() raises to end the receive wait
    int socketTimeoutMs_ = 0; // the socket's receive time-out; 0 while it blocks without one
};

} // namespace vel
