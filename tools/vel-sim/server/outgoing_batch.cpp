#include "server/outgoing_batch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>

namespace vel::sim {

OutgoingBatch::OutgoingBatch(int socket, PacketTrace* trace) : socket_(socket), trace_(trace)
{
    for (std::size_t i = 0; i < kCapacity; ++i) {
        vectors_[i].iov_base = buffers_[i].data();
        messages_[i].msg_hdr.msg_iov = &vectors_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
        messages_[i].msg_hdr.msg_name = &addresses_[i];
        messages_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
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

// A datagram the socket refuses (an unreachable peer, for instance) is skipped:
// the simulator answers like a unit on a network, which does not retry either.
void OutgoingBatch::flush()
{
    if (count_ == 0)
        return;
    std::size_t done = 0;
    while (done < count_) {
        const int sent = ::sendmmsg(socket_, &messages_[done], static_cast<unsigned>(count_ - done), 0);
        if (sent > 0) {
            traceSent(done, static_cast<std::size_t>(sent));
            done += static_cast<std::size_t>(sent);
        } else if (sent == 0 || errno != EINTR)
            ++done;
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
