/*
 * Fills a Reply's buffer with the fixed-length status reply and can afterwards replace its
 * sequence number alone. Every 16-bit field goes out high byte first, whatever the host's byte
 * order.
 */
#include "core/reply_layout.h"

#include "protocol/wire.h"

#include <algorithm>

namespace vel::sim {
namespace {

constexpr std::uint8_t kFirmwareVersion[] = {0x01, 0x02, 0x03};
constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kVersionOffset = 7;

void putBigEndian(Reply& reply, std::size_t offset, std::uint16_t value)
{
    reply.bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    reply.bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

} // namespace

void writeReply(const ReplyFields& fields, Reply& reply)
{
    // The caller may reuse the buffer, so old bytes are cleared first; the reserved last byte is
    // set nowhere else.
    std::fill_n(reply.bytes.begin(), kReplyLength, std::uint8_t{0});
    reply.bytes[0] = wire::kMarker0;
    reply.bytes[1] = wire::kMarker1;
    putBigEndian(reply, kLengthOffset, kReplyLength);
    putBigEndian(reply, wire::kReplySequence, fields.sequence);
    reply.bytes[wire::kReplyType] = fields.type;
    std::copy(std::begin(kFirmwareVersion), std::end(kFirmwareVersion), reply.bytes.begin() + kVersionOffset);
    putBigEndian(reply, wire::kReplyTargetId, fields.id);
    std::copy(fields.ip.begin(), fields.ip.end(), reply.bytes.begin() + wire::kReplyIp);
    reply.bytes[wire::kReplyStatusHigh] = static_cast<std::uint8_t>(fields.status >> 8);
    reply.bytes[wire::kReplyStatusLow] = static_cast<std::uint8_t>(fields.status);
    reply.bytes[wire::kReplyDataSequence] = fields.dataSequence;
    // Bytes past this length may be left from an earlier, longer datagram; datagram() cuts them
    // off.
    reply.size = kReplyLength;
}

void setReplySequence(Reply& reply, std::uint16_t sequence) { putBigEndian(reply, wire::kReplySequence, sequence); }

} // namespace vel::sim
