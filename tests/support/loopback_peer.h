#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A plain UDP socket on a loopback address at the units' port, standing in
// for a unit: it sees what the window sends and answers the sender.
class LoopbackPeer {
public:
    explicit LoopbackPeer(const std::string& address, std::uint16_t port = 16388)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~LoopbackPeer() { ::close(fd_); }

    bool bound() const { return bound_; }

    // The next datagram within `timeoutMs`, as bytes; remembers its sender.
    std::optional<std::vector<std::uint8_t>> receive(int timeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        std::vector<std::uint8_t> data(2048);
        socklen_t length = sizeof sender_;
        const ssize_t n = ::recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&sender_), &length);
        if (n < 0)
            return std::nullopt;
        data.resize(static_cast<std::size_t>(n));
        return data;
    }

    void answer(const std::uint8_t* data, std::size_t size)
    {
        ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&sender_), sizeof sender_);
    }

    // Where the latest datagram received came from.
    const sockaddr_in& sender() const { return sender_; }

    void sendTo(const sockaddr_in& to, const std::uint8_t* data, std::size_t size)
    {
        ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void sendTo(const std::string& address, std::uint16_t port, const std::uint8_t* data, std::size_t size)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    sockaddr_in sender_{};
};
