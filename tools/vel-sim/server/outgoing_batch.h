// Replies to be sent together with one sendmmsg call.
#pragma once

#include "core/reply.h"
#include "trace/local_end.h"
#include "trace/packet_trace.h"

#include <array>
#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vel::sim {

class OutgoingBatch {
public:
    // Every datagram sent is recorded in `trace` (null: none).
    explicit OutgoingBatch(int socket, PacketTrace* trace = nullptr);
    OutgoingBatch(const OutgoingBatch&) = delete;
    OutgoingBatch& operator=(const OutgoingBatch&) = delete;

    // Copies the reply; sends the batch first when it is full.
    void add(const Reply& reply);
    void flush();

private:
    static constexpr std::size_t kCapacity = 256;
    // Datagrams one segmented send carries at most (the kernel's limit on
    // older kernels).
    static constexpr std::size_t kSegments = 64;

    // Replies from `first` on that go to one destination with one length.
    std::size_t alikeFrom(std::size_t first) const;
    // Frames the replies from `first` on as messages, each a segmented send
    // of alike replies or one datagram; the first `plain` replies from
    // `first` go one to a message.  Returns how many messages.
    std::size_t frame(std::size_t first, std::size_t plain);
    void traceSent(std::size_t first, std::size_t count);

    int socket_;
    PacketTrace* trace_;
    LocalEnd localEnd_;
    std::size_t count_ = 0;
    std::array<iovec, kCapacity> vectors_{};
    std::array<sockaddr_in, kCapacity> addresses_{};
    std::array<std::array<std::uint8_t, kMaxDatagram>, kCapacity> buffers_{};
    // The messages of one send: message m carries replyCounts_[m] replies
    // from the reply where the one before it ended.
    std::array<mmsghdr, kCapacity> messages_{};
    std::array<std::size_t, kCapacity> replyCounts_{};
    using Control = std::array<char, CMSG_SPACE(sizeof(std::uint16_t))>;
    alignas(cmsghdr) std::array<Control, kCapacity> controls_{};
};

} // namespace vel::sim
