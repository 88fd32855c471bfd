// The status reply as the simulated units write it, kReplyLength bytes:
//   0-1   5A A5, the marker of the control PDUs
//   2-3   reply length, high byte first (00 14)
//   4-5   sequence number of the request answered, high byte first
//   6     reply type = the command code answered
//   7-9   firmware version 1.2.3 (01 02 03)
//   10-11 the unit's ID, first byte high
//   12-15 the unit's IPv4 address, octets in written order
//   16-17 status word, high byte first
//   18    data PDU sequence number
//   19    00, reserved
#pragma once

#include "core/reply.h"
#include "core/unit.h"

#include <cstdint>

namespace vel::sim {

struct ReplyFields {
    std::uint16_t sequence = 0;
    std::uint8_t type = 0;
    std::uint16_t id = 0;
    Ipv4 ip{};
    std::uint16_t status = 0;
    std::uint8_t dataSequence = 0;
};

// Writes the reply into reply.bytes and sets reply.size.
void writeReply(const ReplyFields& fields, Reply& reply);

// Rewrites the sequence number of a reply written by writeReply.
void setReplySequence(Reply& reply, std::uint16_t sequence);

} // namespace vel::sim
