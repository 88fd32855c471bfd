/*
 * Wraps one UDP socket that sends to a fixed unit address and waits at most a second for a
 * datagram. It is never connected, so datagrams from other senders arrive too and callers have to
 * check what they get. The time-out belongs to the descriptor, so it also limits recvmmsg calls
 * made through fd().
 */
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "protocol/wire.h"

namespace vel::bench {

LoopbackSocket::LoopbackSocket(const std::string& unitAddress) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (fd_ < 0)
        throw std::runtime_error("cannot open a UDP socket");
    const timeval oneSecond{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &oneSecond, sizeof oneSecond);
    unit_.sin_family = AF_INET;
    unit_.sin_port = htons(wire::kPort);
    if (::inet_pton(AF_INET, unitAddress.c_str(), &unit_.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + unitAddress);
}

LoopbackSocket::~LoopbackSocket() { ::close(fd_); }

void LoopbackSocket::send(std::span<const std::uint8_t> datagram)
{
    if (::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&unit_), sizeof unit_) < 0)
        throw std::runtime_error("sendto failed");
}

long LoopbackSocket::receive(std::uint8_t* buffer, std::size_t size)
{
    const ssize_t length = ::recv(fd_, buffer, size, 0);
    // A time-out, an error, an empty datagram and a shut-down socket all come out as -1.
    return length > 0 ? static_cast<long>(length) : -1;
}

// A shut-down UDP socket ends a blocked recv() at once.
void LoopbackSocket::wakeReceiver() { ::shutdown(fd_, SHUT_RDWR); }

} // namespace vel::bench
