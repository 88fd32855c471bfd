#include "server/outgoing_batch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/udp.h>

namespace vel::sim {

OutgoingBatch::OutgoingBatch(int socket, PacketTrace* trace) : socket_(socket), trace_(trace)
{
    for (std::size_t i = 0; i < kCapacity; ++i) {
        vectors_[i].iov_base = buffers_[i].data();
        addresses_[i].sin_family = AF_INET;
    }
}

void OutgoingBatch::add(const Reply& reply)
{
    if (count_ == kCapacity)
        flush();
    std::copy_n(reply.bytes.begin(), reply.size, buffers_[count_].begin());
    vectors_[count_].iov_len = reply.size;
    addresses_[count_].sin_addr.s_addr = htonl(reply.to.address);
    addresses_[count_].sin_port = htons(reply.to.port);
    ++count_;
}

std::size_t OutgoingBatch::alikeFrom(std::size_t first) const
{
    const auto same = [&](std::size_t i) {
        return vectors_[i].iov_len == vectors_[first].iov_len &&
               addresses_[i].sin_addr.s_addr == addresses_[first].sin_addr.s_addr &&
               addresses_[i].sin_port == addresses_[first].sin_port;
    };
    std::size_t count = 1;
    while (count < kSegments && first + count < count_ && same(first + count))
        ++count;
    return count;
}

// Alike replies leave as one buffer that the kernel cuts into datagrams of
// their length (UDP_SEGMENT): separate datagrams on the wire, as one
// sendmmsg entry each would be, but one pass through the stack.
std::size_t OutgoingBatch::frame(std::size_t first, std::size_t plain)
{
    std::size_t count = 0;
    for (std::size_t reply = first; reply < count_; reply += replyCounts_[count++]) {
        const std::size_t alike = reply < first + plain ? 1 : alikeFrom(reply);
        msghdr& header = messages_[count].msg_hdr;
        header = {};
        header.msg_name = &addresses_[reply];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &vectors_[reply];
        header.msg_iovlen = alike;
        replyCounts_[count] = alike;
        if (alike == 1)
            continue;
        header.msg_control = controls_[count].data();
        header.msg_controllen = controls_[count].size();
        cmsghdr* segment = CMSG_FIRSTHDR(&header);
        segment->cmsg_level = SOL_UDP;
        segment->cmsg_type = UDP_SEGMENT;
        segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto length = static_cast<std::uint16_t>(vectors_[reply].iov_len);
        std::memcpy(CMSG_DATA(segment), &length, sizeof length);
    }
    return count;
}

// A datagram the socket refuses (an unreachable peer, for instance) is skipped:
// the simulator answers like a unit on a network, which does not retry either.
// A segmented send refused (a kernel without it, or the same refusal) is
// sent again a datagram at a time, so that only the refused ones are lost.
void OutgoingBatch::flush()
{
    std::size_t done = 0;
    std::size_t plain = 0;
    while (done < count_) {
        const std::size_t messages = frame(done, plain);
        const int sent = ::sendmmsg(socket_, messages_.data(), static_cast<unsigned>(messages), 0);
        if (sent > 0) {
            std::size_t replies = 0;
            for (std::size_t m = 0; m < static_cast<std::size_t>(sent); ++m)
                replies += replyCounts_[m];
            traceSent(done, replies);
            done += replies;
            plain -= std::min(plain, replies);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (replyCounts_[0] > 1) {
            plain = replyCounts_[0];
        } else {
            ++done;
            plain -= std::min<std::size_t>(plain, 1);
        }
    }
    count_ = 0;
}

void OutgoingBatch::traceSent(std::size_t first, std::size_t count)
{
    if (trace_ == nullptr)
        return;
    for (std::size_t i = first; i < first + count; ++i) {
        const TraceEndpoint to{ntohl(addresses_[i].sin_addr.s_addr), ntohs(addresses_[i].sin_port)};
        trace_->record(localEnd_.toward(socket_, to.address), to, buffers_[i].data(), vectors_[i].iov_len);
    }
}

} // namespace vel::sim
