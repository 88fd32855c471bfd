#include "net/udp_endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace vel {
namespace {

std::string systemError(const std::string& what, int error)
{
    return "Socket error # " + std::to_string(error) + ": " + std::strerror(error) + " (" + what + ")";
}

in_addr resolveIPv4(const std::string& host)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return address;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr)
        throw SocketError("Cannot resolve host \"" + host + "\": " + gai_strerror(status));
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

// Reads one datagram; 0 when none came (time-out, nothing waiting, a signal).
// MSG_TRUNC reports the datagram's real length; only `size` bytes of a
// longer one are stored.
std::size_t readDatagram(int socket, std::uint8_t* buffer, std::size_t size, int flags)
{
    const ssize_t length = ::recvfrom(socket, buffer, size, flags | MSG_TRUNC, nullptr, nullptr);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        throw SocketError(systemError("receiving", errno));
    }
    return std::min(static_cast<std::size_t>(length), size);
}

} // namespace

UdpEndpoint::UdpEndpoint(std::string host, std::uint16_t port, int receiveTimeoutMs, std::string interfaceChoice)
    : host_(std::move(host)), port_(port), receiveTimeoutMs_(receiveTimeoutMs),
      interfaceChoice_(std::move(interfaceChoice))
{
}

UdpEndpoint::~UdpEndpoint()
{
    if (socket_ >= 0)
        ::close(socket_);
    if (interruptFd_ >= 0)
        ::close(interruptFd_);
}

void UdpEndpoint::activate()
{
    const std::optional<NetworkInterface> outgoing =
        interfaceChoice_.empty() ? std::nullopt : std::optional(ResolveInterface(interfaceChoice_));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw SocketError(systemError("creating the UDP socket", errno));
    const int off = 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) {
        const int error = errno;
        ::close(fd);
        throw SocketError(systemError("switching broadcast off", error));
    }
    if (outgoing) {
        // By index, so that the address the interface has does not matter.
        ip_mreqn request{};
        request.imr_ifindex = static_cast<int>(outgoing->index);
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) != 0) {
            const int error = errno;
            ::close(fd);
            throw SocketError(systemError("choosing interface " + outgoing->name, error));
        }
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int error = errno;
        ::close(fd);
        throw SocketError(systemError("creating the wake-up event", error));
    }
    socket_ = fd;
    interruptFd_ = wake;
    outgoing_ = outgoing;
}

void UdpEndpoint::SendBuffer(const std::uint8_t* data, std::size_t count)
{
    if (socket_ < 0)
        throw SocketError("Socket error: the UDP socket is not open");
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port_);
    destination.sin_addr = resolveIPv4(host_);
    const ssize_t sent = ::sendto(socket_, data, count, 0, reinterpret_cast<const sockaddr*>(&destination),
                                  sizeof destination);
    if (sent < 0)
        throw SocketError(systemError("sending to " + host_ + ":" + std::to_string(port_), errno));
}

std::size_t UdpEndpoint::ReceiveBuffer(std::uint8_t* buffer, std::size_t size)
{
    if (socket_ < 0)
        return 0;
    pollfd fds[2] = {{socket_, POLLIN, 0}, {interruptFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, receiveTimeoutMs_);
    if (ready <= 0 || (fds[1].revents & POLLIN) || !(fds[0].revents & POLLIN))
        return 0;
    return readDatagram(socket_, buffer, size, MSG_DONTWAIT);
}

std::size_t UdpEndpoint::ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs)
{
    if (socket_ < 0)
        return 0;
    int flags = 0;
    if (timeoutMs <= 0) {
        flags = MSG_DONTWAIT;
    } else if (timeoutMs != socketTimeoutMs_) {
        const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
            throw SocketError(systemError("setting the receive time-out", errno));
        socketTimeoutMs_ = timeoutMs;
    }
    return readDatagram(socket_, buffer, size, flags);
}

void UdpEndpoint::interrupt()
{
    if (interruptFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(interruptFd_, &one, sizeof one);
    }
}

std::uint16_t UdpEndpoint::localPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (socket_ < 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace vel
