/*
 * Copies a received datagram into a reply object and renders its address bytes as text.
 */
#include "protocol/status_reply.h"

namespace vel {

StatusReply StatusReply::fromDatagram(const DatagramBuffer& receiveBuffer, std::size_t length)
{
    StatusReply reply(receiveBuffer);
    // A datagram that fills the buffer has no byte after it, so nothing is zeroed then.
    if (length < reply.bytes_.size())
        reply.bytes_[length] = 0;
    return reply;
}

std::array<std::uint8_t, 4> StatusReply::ipOctets() const
{
    return {bytes_[wire::kReplyIp], bytes_[wire::kReplyIp + 1], bytes_[wire::kReplyIp + 2], bytes_[wire::kReplyIp + 3]};
}

std::string StatusReply::ipText() const
{
    std::string text;
    for (std::uint8_t octet : ipOctets()) {
        // The text is empty only before the first octet, so dots stand only between numbers.
        if (!text.empty())
            text += '.';
        text += std::to_string(octet);
    }
    return text;
}

} // namespace vel
