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

    void traceSent(std::size_t first, std::size_t count);

    int socket_;
    PacketTrace* trace_;
    LocalEnd localEnd_;
    std::size_t count_ = 0;
    std::array<mmsghdr, kCapacity> messages_{};
    std::array<iovec, kCapacity> vectors_{};
    std::array<sockaddr_in, kCapacity> addresses_{};
    std::array<std::array<std::uint8_t, kMaxDatagram>, kCapacity> buffers_{};
};

} // namespace vel::sim
