#include "net/udp_endpoint.h"

#include <utility>

#include "net/socket_system.h"

namespace vel {

UdpEndpoint::UdpEndpoint(std::string host, std::uint16_t port, int receiveTimeoutMs)
    : host_(std::move(host)), port_(port), receiveTimeoutMs_(receiveTimeoutMs)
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
    const sockets::Handle socket = sockets::OpenUdpSocket();
    try {
        wake_ = sockets::OpenWakeSignal();
    } catch (...) {
        sockets::Close(socket);
        throw;
    }
    socket_ = socket;
}

void UdpEndpoint::SendBuffer(const std::uint8_t* data, std::size_t count)
{
    if (socket_ < 0)
        throw SocketError("Socket error: the UDP socket is not open");
    sockets::SendTo(socket_, sockets::ResolveIPv4(host_), port_, data, count, host_ + ":" + std::to_string(port_));
}

std::size_t UdpEndpoint::ReceiveBuffer(std::uint8_t* buffer, std::size_t size)
{
    if (socket_ < 0 || !sockets::WaitForDatagram(socket_, wake_, receiveTimeoutMs_))
        return 0;
    return sockets::ReadWaitingDatagram(socket_, buffer, size);
}

std::size_t UdpEndpoint::ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs)
{
    if (socket_ < 0)
        return 0;
    if (timeoutMs <= 0)
        return sockets::ReadWaitingDatagram(socket_, buffer, size);
    return sockets::ReadDatagram(socket_, buffer, size, timeoutMs, socketTimeoutMs_);
}

void UdpEndpoint::interrupt()
{
    if (wake_ >= 0)
        sockets::RaiseWakeSignal(wake_);
}

std::uint16_t UdpEndpoint::localPort() const
{
    return socket_ < 0 ? 0 : sockets::LocalPort(socket_);
}

} // namespace vel
