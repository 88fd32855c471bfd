/*
 * Copies each request into a slot of its own and keeps a span over it, so that flush() can hand
 * the sockets all of them at once.
 */
#include "exchange/request_batch.h"

#include <algorithm>
#include <utility>

namespace vel::ctl {

void RequestBatch::SendBuffer(const std::uint8_t* data, std::size_t count)
{
    if (count_ == kCapacity)
        flush();
    RequestBuffer& request = requests_[count_];
    std::copy_n(data, count, request.begin());
    held_[count_++] = std::span<const std::uint8_t>(request.data(), count);
}

void RequestBatch::flush()
{
    // Emptied before the send, so that the batch starts over even when SendBuffers throws.
    const std::size_t count = std::exchange(count_, 0);
    sockets_.SendBuffers(std::span(held_.data(), count));
}

} // namespace vel::ctl
