// The socket interface on POSIX systems: poll(2) waits, an eventfd wakes the
// wait, MSG_TRUNC detects a datagram longer than the buffer, sendmmsg and
// recvmmsg move several datagrams in one system call, UDP segmentation
// offload sends datagrams of one length in one pass through the stack, and
// strerror gives the error texts.
#include "net/socket_system.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vel::sockets {
namespace {

std::string systemError(const std::string& what, int error)
{
    return "Socket error # " + std::to_string(error) + ": " + std::strerror(error) + " (" + what + ")";
}

int fd(Handle handle) { return static_cast<int>(handle); }

// Datagrams handed to one sendmmsg or recvmmsg call at most.
constexpr std::size_t kBatch = 256;
// Datagrams one segmented send carries at most (the kernel's limit on old
// kernels).
constexpr std::size_t kSegments = 64;

// How many of the first datagrams (up to kSegments) have the first one's
// length.
std::size_t sameLength(std::span<const std::span<const std::uint8_t>> datagrams)
{
    std::size_t count = 1;
    while (count < std::min(datagrams.size(), kSegments) && datagrams[count].size() == datagrams[0].size())
        ++count;
    return count;
}

// Sends datagrams of one length to `to` as one buffer that the kernel cuts
// into datagrams of that length (UDP_SEGMENT): they travel as separate
// datagrams, as sendmmsg would send them, but pass through the stack once.
// False when the send failed (a kernel without it, or a refusal, which the
// caller's sendmmsg then reports datagram by datagram).
bool sendSegmented(Handle socket, const sockaddr_in& to, std::span<const std::span<const std::uint8_t>> datagrams)
{
    std::array<iovec, kSegments> vectors;
    for (std::size_t i = 0; i < datagrams.size(); ++i)
        vectors[i] = {const_cast<std::uint8_t*>(datagrams[i].data()), datagrams[i].size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(std::uint16_t))> control{};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = vectors.data();
    message.msg_iovlen = datagrams.size();
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* segment = CMSG_FIRSTHDR(&message);
    segment->cmsg_level = SOL_UDP;
    segment->cmsg_type = UDP_SEGMENT;
    segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    const auto length = static_cast<std::uint16_t>(datagrams[0].size());
    std::memcpy(CMSG_DATA(segment), &length, sizeof length);
    return ::sendmsg(fd(socket), &message, 0) >= 0;
}

sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    return to;
}

// The socket's receive time-out, changed only when it differs.
void holdReceiveTimeout(Handle socket, int timeoutMs, int& socketTimeoutMs)
{
    if (timeoutMs == socketTimeoutMs)
        return;
    const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        throw SocketError(systemError("setting the receive time-out", errno));
    socketTimeoutMs = timeoutMs;
}

// Reads one datagram into `read`; false when none came (nothing waiting, the
// time-out passed, a signal).  MSG_TRUNC makes recvfrom report the datagram's
// real length; only `size` bytes of a longer one are stored.
bool receiveOne(Handle socket, std::uint8_t* buffer, std::size_t size, int flags, Datagram& read)
{
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    const ssize_t length =
        ::recvfrom(fd(socket), buffer, size, flags | MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return false;
        throw SocketError(systemError("receiving", errno));
    }
    read = {static_cast<std::size_t>(length), ntohl(source.sin_addr.s_addr), ntohs(source.sin_port)};
    return true;
}

Datagram readDatagram(Handle socket, std::uint8_t* buffer, std::size_t size, int flags)
{
    Datagram read;
    receiveOne(socket, buffer, size, flags, read);
    return read;
}

} // namespace

Handle OpenUdpSocket()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        throw SocketError(systemError("creating the UDP socket", errno));
    const int off = 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) {
        const int error = errno;
        ::close(socket);
        throw SocketError(systemError("switching broadcast off", error));
    }
    return socket;
}

// An eventfd that is written once and never read stays readable.
Handle OpenWakeSignal()
{
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        throw SocketError(systemError("creating the wake-up event", errno));
    return wake;
}

void RaiseWakeSignal(Handle wake)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd(wake), &one, sizeof one);
}

void Close(Handle handle) { ::close(fd(handle)); }

// By index, so that the address the interface has does not matter.
void ChooseMulticastInterface(Handle socket, const NetworkInterface& outgoing)
{
    ip_mreqn request{};
    request.imr_ifindex = static_cast<int>(outgoing.index);
    if (::setsockopt(fd(socket), IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) != 0)
        throw SocketError(systemError("choosing interface " + outgoing.name, errno));
}

void SendTo(Handle socket, std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t count,
            const std::string& destination)
{
    const sockaddr_in to = socketAddress(address, port);
    if (::sendto(fd(socket), data, count, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        throw SocketError(systemError("sending to " + destination, errno));
}

void SendAllTo(Handle socket, std::uint32_t address, std::uint16_t port,
               std::span<const std::span<const std::uint8_t>> datagrams, const std::string& destination)
{
    // One alone costs less through sendto: sendmmsg copies a header more.
    if (datagrams.size() == 1) {
        try {
            return SendTo(socket, address, port, datagrams[0].data(), datagrams[0].size(), destination);
        } catch (const SocketError& error) {
            throw BatchSendError(error.what(), 0);
        }
    }
    sockaddr_in to = socketAddress(address, port);
    // Only the entries in use are filled in.
    std::array<mmsghdr, kBatch> messages;
    std::array<iovec, kBatch> vectors;
    std::size_t done = 0;
    while (!datagrams.empty()) {
        if (const std::size_t alike = sameLength(datagrams);
            alike > 1 && sendSegmented(socket, to, datagrams.first(alike))) {
            datagrams = datagrams.subspan(alike);
            done += alike;
            continue;
        }
        const std::size_t count = std::min(datagrams.size(), kBatch);
        for (std::size_t i = 0; i < count; ++i) {
            vectors[i] = {const_cast<std::uint8_t*>(datagrams[i].data()), datagrams[i].size()};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &to;
            messages[i].msg_hdr.msg_namelen = sizeof to;
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(fd(socket), messages.data(), static_cast<unsigned>(count), 0);
        if (sent <= 0)
            throw BatchSendError(systemError("sending to " + destination, sent < 0 ? errno : EIO), done);
        datagrams = datagrams.subspan(static_cast<std::size_t>(sent));
        done += static_cast<std::size_t>(sent);
    }
}

bool WaitForDatagram(Handle socket, Handle wake, int timeoutMs)
{
    pollfd fds[2] = {{fd(socket), POLLIN, 0}, {fd(wake), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    return ready > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & POLLIN);
}

std::size_t WaitForAnyDatagram(const std::vector<Handle>& sockets, std::size_t first, int timeoutMs)
{
    std::vector<pollfd> fds;
    for (const Handle socket : sockets)
        fds.push_back({fd(socket), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return sockets.size();
    for (std::size_t step = 0; step < fds.size(); ++step) {
        const std::size_t index = (first + step) % fds.size();
        if (fds[index].revents & POLLIN)
            return index;
    }
    return sockets.size();
}

Datagram ReadWaitingDatagram(Handle socket, std::uint8_t* buffer, std::size_t size)
{
    return readDatagram(socket, buffer, size, MSG_DONTWAIT);
}

// One system call per datagram: the socket's receive time-out ends the wait.
Datagram ReadDatagram(Handle socket, std::uint8_t* buffer, std::size_t size, int timeoutMs, int& socketTimeoutMs)
{
    holdReceiveTimeout(socket, timeoutMs, socketTimeoutMs);
    return readDatagram(socket, buffer, size, 0);
}

// MSG_WAITFORONE: the first datagram waits as a blocking recvfrom would (up
// to the socket's receive time-out), the rest only take what is waiting.
std::size_t ReadDatagrams(Handle socket, std::span<DatagramSlot> slots, int timeoutMs, int& socketTimeoutMs)
{
    if (timeoutMs > 0)
        holdReceiveTimeout(socket, timeoutMs, socketTimeoutMs);
    const std::size_t count = std::min(slots.size(), kBatch);
    // One alone costs less through recvfrom: recvmmsg copies a header more.
    if (count == 1)
        return receiveOne(socket, slots[0].buffer, slots[0].size, timeoutMs > 0 ? 0 : MSG_DONTWAIT, slots[0].datagram)
                   ? 1
                   : 0;
    // Only the entries in use are filled in.
    std::array<mmsghdr, kBatch> messages;
    std::array<iovec, kBatch> vectors;
    std::array<sockaddr_in, kBatch> sources;
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i] = {slots[i].buffer, slots[i].size};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int flags = MSG_TRUNC | (timeoutMs > 0 ? MSG_WAITFORONE : MSG_DONTWAIT);
    const int read = ::recvmmsg(fd(socket), messages.data(), static_cast<unsigned>(count), flags, nullptr);
    if (read < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        throw SocketError(systemError("receiving", errno));
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(read); ++i)
        slots[i].datagram = {messages[i].msg_len, ntohl(sources[i].sin_addr.s_addr), ntohs(sources[i].sin_port)};
    return static_cast<std::size_t>(read);
}

Handle OpenGroupListener(std::uint32_t group, std::uint16_t port, const std::vector<unsigned>& interfaceIndexes)
{
    const Handle socket = OpenUdpSocket();
    const auto fail = [socket](const std::string& what) {
        const int error = errno;
        ::close(fd(socket));
        throw SocketError(systemError(what, error));
    };
    const int on = 1;
    if (::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        fail("sharing port " + std::to_string(port));
    const sockaddr_in bound = socketAddress(group, port);
    if (::bind(fd(socket), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0)
        fail("binding " + Ipv4Text(group) + ":" + std::to_string(port));
    std::vector<unsigned> indexes = interfaceIndexes;
    if (indexes.empty())
        indexes.push_back(0);
    for (const unsigned index : indexes) {
        ip_mreqn request{};
        request.imr_multiaddr.s_addr = group;
        request.imr_ifindex = static_cast<int>(index);
        if (::setsockopt(fd(socket), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
            fail("joining " + Ipv4Text(group));
    }
#ifdef IP_MULTICAST_ALL
    // Only the group joined here, not those other sockets of this process joined.
    const int off = 0;
    ::setsockopt(fd(socket), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
#endif
    return socket;
}

// Linux doubles the size asked for, to leave room for its bookkeeping; it
// grants no more than its limit through SO_RCVBUF, while SO_RCVBUFFORCE
// (with CAP_NET_ADMIN) goes beyond it.
int EnlargeReceiveBuffer(Handle socket, int bytes)
{
    const auto granted = [socket] {
        int size = 0;
        socklen_t length = sizeof size;
        return ::getsockopt(fd(socket), SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size : 0;
    };
    ::setsockopt(fd(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    if (granted() < 2 * bytes)
        ::setsockopt(fd(socket), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    return granted();
}

std::uint16_t LocalPort(Handle socket)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace vel::sockets
