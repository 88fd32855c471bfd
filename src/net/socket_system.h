#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/datagram_sender.h"
#include "net/network_interfaces.h"

// The operating system's datagram sockets behind one interface, so that the
// endpoint is written once.  socket_system_posix.cpp implements it on POSIX
// systems, socket_system_winsock.cpp on Winsock 2; CMake compiles the one of
// the target system.  Failures throw SocketError carrying the system's own
// text of the error.
namespace vel::sockets {

// A file descriptor or a Winsock SOCKET (whose INVALID_SOCKET is -1 here).
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// An IPv4 datagram socket, broadcast off, not inherited by child processes.
Handle OpenUdpSocket();

// A handle that WaitForDatagram watches beside the socket.  Once raised it
// stays raised, so the current and every later wait end at once.
Handle OpenWakeSignal();
void RaiseWakeSignal(Handle wake);

void Close(Handle handle);

// Datagrams to a multicast group leave by `outgoing` from now on
// (IP_MULTICAST_IF); other destinations still follow the routing table.
void ChooseMulticastInterface(Handle socket, const NetworkInterface& outgoing);

// A dotted IPv4 address as is, a name through the resolver (its first IPv4
// address); in network byte order.
std::uint32_t ResolveIPv4(const std::string& host);

// A dotted IPv4 address in network byte order; nothing for anything else.
std::optional<std::uint32_t> Ipv4Literal(const std::string& host);

// Sends one datagram; `destination` names the target in the error text.
void SendTo(Handle socket, std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t count,
            const std::string& destination);

// Sends the datagrams in order to one destination, as SendTo does each: on
// POSIX systems with as few system calls as the system allows (datagrams of
// one length in one segmented send where the kernel takes it, UDP_SEGMENT;
// otherwise sendmmsg), on Winsock one sendto each.  Throws BatchSendError at the first datagram
// refused, telling how many left before it.
void SendAllTo(Handle socket, std::uint32_t address, std::uint16_t port,
               std::span<const std::span<const std::uint8_t>> datagrams, const std::string& destination);

// Waits up to `timeoutMs` for the socket to become readable.  False on
// time-out, when the wake signal is raised, or when the wait itself fails.
bool WaitForDatagram(Handle socket, Handle wake, int timeoutMs);

// Waits up to `timeoutMs` for any of `sockets` to become readable and gives
// the index of one that is, looking from `first` on (and round to the
// start), so that a busy socket does not starve the others; sockets.size()
// on time-out or when the wait itself fails.
std::size_t WaitForAnyDatagram(const std::vector<Handle>& sockets, std::size_t first, int timeoutMs);

// One datagram read: its length on the wire (0 when none came) and its
// source, in host byte order.  Winsock does not tell the length of a
// datagram longer than the buffer; there it counts as the buffer's size.
struct Datagram {
    std::size_t length = 0;
    std::uint32_t sourceAddress = 0;
    std::uint16_t sourcePort = 0;
};

// Both read one datagram and store at most `size` bytes of it: a longer one
// is cut, and the rest of the buffer is left as it was.  ReadWaitingDatagram
// takes only a datagram already waiting; ReadDatagram waits up to
// `timeoutMs` (> 0) for one.  `socketTimeoutMs` is the receive time-out the
// socket holds (0 for none); an implementation that waits through it changes
// it only when `timeoutMs` differs, and keeps the value up to date.
Datagram ReadWaitingDatagram(Handle socket, std::uint8_t* buffer, std::size_t size);
Datagram ReadDatagram(Handle socket, std::uint8_t* buffer, std::size_t size, int timeoutMs, int& socketTimeoutMs);

// Where one datagram of a batch is stored (at most `size` bytes at
// `buffer`), and what came.
struct DatagramSlot {
    std::uint8_t* buffer = nullptr;
    std::size_t size = 0;
    Datagram datagram{};
};

// Reads up to `slots.size()` datagrams: the first as ReadDatagram does (as
// ReadWaitingDatagram when `timeoutMs` <= 0), then those already waiting,
// without waiting again.  Returns how many were read.  POSIX systems read
// them with one system call (recvmmsg); Winsock reads one at a time.
std::size_t ReadDatagrams(Handle socket, std::span<DatagramSlot> slots, int timeoutMs, int& socketTimeoutMs);

// A socket that receives what is sent to multicast group `group` (network
// byte order) on `port`, joined on each interface of `interfaceIndexes` (none:
// the one the system chooses).  It is bound to the group address, so no
// datagram sent to an address of this host reaches it, and shares the port
// with the sockets of other programs (SO_REUSEADDR, SO_REUSEPORT) that allow
// it.  POSIX systems only: on Winsock it throws SocketError.
Handle OpenGroupListener(std::uint32_t group, std::uint16_t port, const std::vector<unsigned>& interfaceIndexes);

// Asks for a receive buffer of `bytes` and returns the size granted, as the
// system counts it.
int EnlargeReceiveBuffer(Handle socket, int bytes);

// The local port the system gave the socket, or 0 before the first send.
std::uint16_t LocalPort(Handle socket);

} // namespace vel::sockets
