/*
 * Reads many UDP datagrams with one system call and presents them as numbered pieces. receive()
 * fills the buffers and split() cuts coalesced ones apart, so pieces_ maps each index to a
 * message, an offset and a length. datagram() and arrival() look things up through that map.
 * Indices and returned spans hold only until the next receive(), which clears the map and reuses
 * the buffers.
 */
#include "server/incoming_batch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/udp.h>

namespace vel::sim {
namespace {

// A kernel receive time further back than this (or ahead of the read) comes
// from a step of the wall clock, and the read time is taken instead.
constexpr auto kLongestQueueing = std::chrono::seconds(1);

} // namespace

IncomingBatch::IncomingBatch()
    : messages_(kMessages), vectors_(kMessages), sources_(kMessages),
      buffers_(std::make_unique_for_overwrite<std::uint8_t[]>(kMessages * kBufferBytes)), controls_(kMessages)
{
    // The headers hold raw pointers into vectors_ and buffers_, set once here, so neither may be
    // resized or reallocated afterwards.
    for (std::size_t i = 0; i < kMessages; ++i) {
        vectors_[i] = {buffers_.get() + i * kBufferBytes, kBufferBytes};
        messages_[i].msg_hdr.msg_iov = &vectors_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
    }
}

bool IncomingBatch::acceptCoalesced(int socket)
{
    // If the kernel refuses, the result is false and reading still works: no segment size arrives,
    // and split() takes each message as one datagram.
    const int on = 1;
    return ::setsockopt(socket, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
}

// The control message of this level and type, copied out (control data need
// not be aligned for T).
template <typename T> std::optional<T> IncomingBatch::option(std::size_t message, int level, int type) const
{
    const msghdr& header = messages_[message].msg_hdr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c)) {
        // The length test keeps memcpy from reading past a control message shorter than T.
        if (c->cmsg_level == level && c->cmsg_type == type && c->cmsg_len >= CMSG_LEN(sizeof(T))) {
            T value;
            std::memcpy(&value, CMSG_DATA(c), sizeof value);
            return value;
        }
    }
    return std::nullopt;
}

std::size_t IncomingBatch::receive(int socket)
{
    // The kernel overwrites the name and control lengths with what it stored, so they are set back
    // to full capacity before every call.
    for (std::size_t i = 0; i < kMessages; ++i) {
        messages_[i].msg_hdr.msg_name = &sources_[i];
        messages_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        messages_[i].msg_hdr.msg_control = controls_[i].data();
        messages_[i].msg_hdr.msg_controllen = controls_[i].size();
    }
    pieces_.clear();
    // MSG_TRUNC: msg_len is each datagram's length on the wire.
    const int count = ::recvmmsg(socket, messages_.data(), kMessages, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    // A result of -1, for an empty queue or an error, counts as no messages.
    messagesRead_ = count > 0 ? static_cast<std::size_t>(count) : 0;
    for (std::size_t i = 0; i < messagesRead_; ++i)
        split(i);
    return pieces_.size();
}

// A coalesced buffer holds datagrams of the segment size the kernel tells,
// the last one possibly shorter.
void IncomingBatch::split(std::size_t message)
{
    // With MSG_TRUNC the reported length can exceed the buffer, so it is clipped before being cut
    // into segments.
    const auto total = static_cast<std::uint32_t>(std::min<std::size_t>(messages_[message].msg_len, kBufferBytes));
    const auto segment = option<int>(message, SOL_UDP, UDP_GRO).value_or(0);
    // A single datagram keeps its full wire length, even beyond the buffer; datagram() limits what
    // is handed out.
    if (segment <= 0 || static_cast<std::uint32_t>(segment) >= total) {
        pieces_.push_back(
            {static_cast<std::uint32_t>(message), 0, static_cast<std::uint32_t>(messages_[message].msg_len)});
        return;
    }
    // A total of 1300 with segment size 600 gives offsets 0, 600 and 1200 with lengths 600, 600
    // and 100.
    for (std::uint32_t offset = 0; offset < total; offset += static_cast<std::uint32_t>(segment))
        pieces_.push_back({static_cast<std::uint32_t>(message), offset,
                           std::min(static_cast<std::uint32_t>(segment), total - offset)});
}

std::span<const std::uint8_t> IncomingBatch::datagram(std::size_t i, std::size_t limit) const
{
    const Piece& piece = pieces_[i];
    // The offset is below the buffer size for every piece from split(), so the subtraction cannot
    // wrap.
    const std::size_t stored = std::min<std::size_t>(piece.length, kBufferBytes - piece.offset);
    return {buffers_.get() + piece.message * kBufferBytes + piece.offset, std::min(stored, limit)};
}

Arrival IncomingBatch::arrival(std::size_t i, Clock::time_point readAt,
                               std::chrono::system_clock::time_point wallReadAt) const
{
    const std::size_t message = pieces_[i].message;
    Clock::time_point at = readAt;
    if (const auto received = option<timespec>(message, SOL_SOCKET, SO_TIMESTAMPNS)) {
        // The kernel's stamp is wall-clock time, so only the time spent queued is taken from it
        // and subtracted from readAt: a stamp 3 ms before wallReadAt gives an arrival 3 ms before
        // readAt. Both read times must therefore be taken at the same moment.
        const auto queued = wallReadAt.time_since_epoch() - std::chrono::seconds(received->tv_sec) -
                            std::chrono::nanoseconds(received->tv_nsec);
        if (queued >= queued.zero() && queued < kLongestQueueing)
            at -= std::chrono::duration_cast<Clock::duration>(queued);
    }
    const sockaddr_in& source = sources_[message];
    return {.source = {.address = ntohl(source.sin_addr.s_addr), .port = ntohs(source.sin_port)},
            .multicast = IN_MULTICAST(destination(i)),
            .at = at};
}

std::uint32_t IncomingBatch::destination(std::size_t i) const
{
    // Without packet info the result is 0, which arrival() reports as not multicast. The address
    // is in host order, as IN_MULTICAST expects.
    const auto info = option<in_pktinfo>(pieces_[i].message, IPPROTO_IP, IP_PKTINFO);
    return info ? ntohl(info->ipi_addr.s_addr) : 0;
}

} // namespace vel::sim
