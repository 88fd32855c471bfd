// Datagrams received with one recvmmsg call, with where they came from, where
// they went and when the kernel received them.
#pragma once

#include "core/endpoint.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

namespace vel::sim {

class IncomingBatch {
public:
    // Datagrams of one sender read at once: the kernel may hand several that
    // arrived together (or were sent as one segmented send) over as one
    // buffer of equal parts, when the socket allows it (UDP_GRO).
    static constexpr std::size_t kMessages = 256;

    IncomingBatch();

    // Lets the kernel hand datagrams over coalesced; false where it cannot.
    static bool acceptCoalesced(int socket);

    // Reads what is waiting without waiting; returns how many datagrams
    // arrived, 0 when none did.
    std::size_t receive(int socket);
    // Whether the last read took as many messages as there is room for, so
    // that more may be waiting.
    bool full() const { return messagesRead_ == kMessages; }

    // The bytes of datagram i, at most `limit` of them (a longer datagram
    // is cut short), and its length on the wire.
    std::span<const std::uint8_t> datagram(std::size_t i, std::size_t limit) const;
    std::size_t length(std::size_t i) const { return pieces_[i].length; }

    // Arrival at the time the kernel received the datagram, so that a reply
    // delay is not lengthened by however long the datagram waited to be
    // read; the read time (readAt, on the system clock wallReadAt) where the
    // kernel gave none.
    Arrival arrival(std::size_t i, Clock::time_point readAt, std::chrono::system_clock::time_point wallReadAt) const;

    // The address the datagram was sent to (host byte order), 0 if unknown.
    std::uint32_t destination(std::size_t i) const;

private:
    // Datagram i is `length` bytes from `offset` in the buffer of message
    // `message`.
    struct Piece {
        std::uint32_t message;
        std::uint32_t offset;
        std::uint32_t length;
    };
    // Room for the largest UDP payload: a coalesced buffer is never cut.
    static constexpr std::size_t kBufferBytes = 65536;
    static constexpr std::size_t kControlBytes =
        CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(int));

    template <typename T> std::optional<T> option(std::size_t message, int level, int type) const;
    void split(std::size_t message);

    std::vector<mmsghdr> messages_;
    std::vector<iovec> vectors_;
    std::vector<sockaddr_in> sources_;
    // Left uninitialised: the kernel touches only the pages it writes.
    std::unique_ptr<std::uint8_t[]> buffers_;
    std::vector<std::array<char, kControlBytes>> controls_;
    std::vector<Piece> pieces_;
    std::size_t messagesRead_ = 0;
};

} // namespace vel::sim
