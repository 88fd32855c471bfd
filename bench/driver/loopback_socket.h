#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>
#include <string>

namespace vel::bench {

// An unconnected UDP socket that sends to one unit address, as the window's
// endpoint does; receives wait at most one second.
class LoopbackSocket {
public:
    explicit LoopbackSocket(const std::string& unitAddress);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int fd() const { return fd_; }
    const sockaddr_in& unit() const { return unit_; }

    void send(std::span<const std::uint8_t> datagram);
    // Bytes received, or -1 after a second without a datagram or after
    // wakeReceiver().
    long receive(std::uint8_t* buffer, std::size_t size);
    // Ends a wait in receive() from another thread.
    void wakeReceiver();

private:
    int fd_ = -1;
    sockaddr_in unit_{};
};

} // namespace vel::bench
