// The socket interface on Winsock 2: a read waits for its datagram as an
// overlapped receive, WSAPoll waits for a socket to become readable, a
// loopback socket connected to itself wakes that wait, WSAEMSGSIZE reports a
// datagram longer than the buffer, and FormatMessage gives the error texts.
#include "net/socket_system.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mswsock.h>

#include <algorithm>
#include <climits>

namespace vel::sockets {
namespace {

// The system's text of an error, without the full stop and line break that
// FormatMessage ends it with, as strerror gives it.
std::string errorText(int error)
{
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length != 0 ? std::string(text, length) : "unknown error";
    ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result;
}

std::string systemError(const std::string& what, int error)
{
    return "Socket error # " + std::to_string(error) + ": " + errorText(error) + " (" + what + ")";
}

[[noreturn]] void fail(const std::string& what) { throw SocketError(systemError(what, ::WSAGetLastError())); }

SOCKET native(Handle handle) { return static_cast<SOCKET>(handle); }

// Winsock 2.2, started at the first socket and left running until the process ends.
void startWinsock()
{
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        throw SocketError(systemError("starting Winsock", started));
}

// Not inherited by child processes, like SOCK_CLOEXEC.
SOCKET openDatagramSocket()
{
    startWinsock();
    const SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT | WSA_FLAG_OVERLAPPED);
    if (socket == INVALID_SOCKET)
        fail("creating the UDP socket");
    return socket;
}

[[noreturn]] void closeAndFail(SOCKET socket, const std::string& what)
{
    const int error = ::WSAGetLastError();
    ::closesocket(socket);
    throw SocketError(systemError(what, error));
}

// The event an overlapped receive of this thread signals when it completes.
// It resets itself when a wait sees it signalled, so that no receive needs a
// call of its own to clear it.
class ReceiveEvent {
public:
    ReceiveEvent() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        if (event_ == nullptr)
            fail("creating the receive event");
    }
    ~ReceiveEvent() { ::CloseHandle(event_); }
    ReceiveEvent(const ReceiveEvent&) = delete;
    ReceiveEvent& operator=(const ReceiveEvent&) = delete;
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

// Waits up to `timeoutMs` for an overlapped receive under way and settles
// it: done, or cancelled at the time-out (a datagram that came just before
// the cancel is still read).  Returns 0 or the receive's error.  The event
// may still be signalled by an earlier receive that completed at once: a
// wake-up that finds this one still under way waits again, for the time
// that is left.
int awaitReceive(SOCKET socket, WSAOVERLAPPED& overlapped, DWORD& length, DWORD& flags, int timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        const auto left = static_cast<DWORD>(now < deadline ? deadline - now : 0);
        if (::WaitForSingleObject(overlapped.hEvent, left) != WAIT_OBJECT_0) {
            ::CancelIoEx(reinterpret_cast<HANDLE>(socket), &overlapped);
            return ::WSAGetOverlappedResult(socket, &overlapped, &length, TRUE, &flags) ? 0 : ::WSAGetLastError();
        }
        if (::WSAGetOverlappedResult(socket, &overlapped, &length, FALSE, &flags))
            return 0;
        if (const int error = ::WSAGetLastError(); error != WSA_IO_INCOMPLETE)
            return error;
    }
}

// One datagram, waiting up to `timeoutMs` (0: only one already there) as an
// overlapped receive: WSARecvFrom, then a wait on its event, and the receive
// cancelled when the time is up.  A WSAPoll before each read would wait as
// well, but under Wine every WSAPoll that waits costs milliseconds, some
// forty times a stop-and-wait exchange on loopback (docs/windows.md).
// A datagram longer than the buffer fills it and fails with WSAEMSGSIZE; the
// rest of it is dropped.
Datagram readDatagram(SOCKET socket, std::uint8_t* buffer, std::size_t size, int timeoutMs)
{
    thread_local const ReceiveEvent event;
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    WSABUF slice{static_cast<ULONG>(std::min<std::size_t>(size, INT_MAX)), reinterpret_cast<char*>(buffer)};
    sockaddr_in source{};
    int sourceLength = sizeof source;
    DWORD length = 0;
    DWORD flags = 0;
    int error = 0;
    if (::WSARecvFrom(socket, &slice, 1, &length, &flags, reinterpret_cast<sockaddr*>(&source), &sourceLength,
                      &overlapped, nullptr) != 0) {
        error = ::WSAGetLastError();
        if (error == WSA_IO_PENDING)
            error = awaitReceive(socket, overlapped, length, flags, timeoutMs);
    }
    const auto from = [&source](std::size_t bytes) {
        return Datagram{bytes, ntohl(source.sin_addr.s_addr), ntohs(source.sin_port)};
    };
    if (error == 0)
        return from(length);
    if (error == WSAEMSGSIZE)
        return from(slice.len);
    if (error == WSA_OPERATION_ABORTED || error == WSAEWOULDBLOCK || error == WSAEINTR)
        return {};
    throw SocketError(systemError("receiving", error));
}

} // namespace

Handle OpenUdpSocket()
{
    const SOCKET socket = openDatagramSocket();
    const BOOL off = FALSE;
    if (::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&off), sizeof off) != 0)
        closeAndFail(socket, "switching broadcast off");
    // Winsock reports an ICMP "port unreachable" for an earlier send as
    // WSAECONNRESET on the next receive; POSIX systems report nothing on an
    // unconnected socket, and a unit that is switched off must not make the
    // receive fail here either.
    BOOL report = FALSE;
    DWORD returned = 0;
    if (::WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr) != 0)
        closeAndFail(socket, "switching reports of unreachable ports off");
    return static_cast<Handle>(socket);
}

// WSAPoll watches sockets only, so the signal is a socket: bound to
// 127.0.0.1 and connected to itself, it takes datagrams from itself alone,
// and one sent but never read keeps it readable.
Handle OpenWakeSignal()
{
    const SOCKET wake = openDatagramSocket();
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    if (::bind(wake, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::getsockname(wake, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        ::connect(wake, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0)
        closeAndFail(wake, "creating the wake-up socket");
    return static_cast<Handle>(wake);
}

void RaiseWakeSignal(Handle wake)
{
    const char one = 1;
    ::send(native(wake), &one, 1, 0);
}

void Close(Handle handle) { ::closesocket(native(handle)); }

// Winsock names the interface by one of its IPv4 addresses.
void ChooseMulticastInterface(Handle socket, const NetworkInterface& outgoing)
{
    in_addr address{};
    if (::inet_pton(AF_INET, outgoing.address.c_str(), &address) != 1)
        throw SocketError("Socket error: interface " + outgoing.name + " has no IPv4 address");
    if (::setsockopt(native(socket), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                     sizeof address) != 0)
        fail("choosing interface " + outgoing.name);
}

void SendTo(Handle socket, std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t count,
            const std::string& destination)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    const int length = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    if (::sendto(native(socket), reinterpret_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) == SOCKET_ERROR)
        fail("sending to " + destination);
}

// Winsock has no sendmmsg: one sendto each.
void SendAllTo(Handle socket, std::uint32_t address, std::uint16_t port,
               std::span<const std::span<const std::uint8_t>> datagrams, const std::string& destination)
{
    for (std::size_t sent = 0; sent < datagrams.size(); ++sent) {
        try {
            SendTo(socket, address, port, datagrams[sent].data(), datagrams[sent].size(), destination);
        } catch (const SocketError& error) {
            throw BatchSendError(error.what(), sent);
        }
    }
}

bool WaitForDatagram(Handle socket, Handle wake, int timeoutMs)
{
    WSAPOLLFD fds[2] = {{native(socket), POLLRDNORM, 0}, {native(wake), POLLRDNORM, 0}};
    const int ready = ::WSAPoll(fds, 2, timeoutMs);
    return ready > 0 && !(fds[1].revents & POLLRDNORM) && (fds[0].revents & POLLRDNORM);
}

std::size_t WaitForAnyDatagram(const std::vector<Handle>& sockets, std::size_t first, int timeoutMs)
{
    std::vector<WSAPOLLFD> fds;
    for (const Handle socket : sockets)
        fds.push_back({native(socket), POLLRDNORM, 0});
    if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs) <= 0)
        return sockets.size();
    for (std::size_t step = 0; step < fds.size(); ++step) {
        const std::size_t index = (first + step) % fds.size();
        if (fds[index].revents & POLLRDNORM)
            return index;
    }
    return sockets.size();
}

// Winsock has no MSG_DONTWAIT: an overlapped receive cancelled at once.
Datagram ReadWaitingDatagram(Handle socket, std::uint8_t* buffer, std::size_t size)
{
    return readDatagram(native(socket), buffer, size, 0);
}

// An overlapped receive with its own time-out, not SO_RCVTIMEO: Wine does not
// end a blocking recvfrom at that time-out.
Datagram ReadDatagram(Handle socket, std::uint8_t* buffer, std::size_t size, int timeoutMs, int&)
{
    return readDatagram(native(socket), buffer, size, timeoutMs);
}

// Winsock has no recvmmsg: one read each, the first waiting as ReadDatagram does.
std::size_t ReadDatagrams(Handle socket, std::span<DatagramSlot> slots, int timeoutMs, int& socketTimeoutMs)
{
    std::size_t read = 0;
    for (DatagramSlot& slot : slots) {
        slot.datagram = read == 0 && timeoutMs > 0
                            ? ReadDatagram(socket, slot.buffer, slot.size, timeoutMs, socketTimeoutMs)
                            : ReadWaitingDatagram(socket, slot.buffer, slot.size);
        if (slot.datagram.length == 0)
            break;
        ++read;
    }
    return read;
}

// Winsock binds no socket to a multicast address: a socket bound to the
// port on every address would take the datagrams meant for a unit simulated
// on this host.  The watch for other masters is not built there.
Handle OpenGroupListener(std::uint32_t group, std::uint16_t port, const std::vector<unsigned>&)
{
    throw SocketError("listening on " + Ipv4Text(group) + ":" + std::to_string(port) +
                      " for other masters is not built for Windows");
}

// Winsock grants the size asked for as it is: it has no SO_RCVBUFFORCE and
// no doubling.
int EnlargeReceiveBuffer(Handle socket, int bytes)
{
    ::setsockopt(native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    int size = 0;
    int length = sizeof size;
    if (::getsockopt(native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &length) != 0)
        return 0;
    return size;
}

std::uint16_t LocalPort(Handle socket)
{
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace vel::sockets
