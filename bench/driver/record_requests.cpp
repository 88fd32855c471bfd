/*
 * Builds successive record requests in one reused buffer, so a returned span lasts until the
 * following next(). answersLast() needs an earlier next(), because it compares with the number
 * last issued.
 */
#include "record_requests.h"

#include <array>

namespace vel::bench {

std::span<const std::uint8_t> RecordRequests::next()
{
    std::array<std::uint8_t, wire::kRecordSize> record;
    record.fill(0xA5);
    return {request_.data(), WriteRequest(request_, target_, sequence_, wire::Command::ProgramRecord, record)};
}

bool RecordRequests::answersLast(const std::uint8_t* reply, std::size_t length) const
{
    // A reply that ends before the type byte matches nothing.
    if (length <= wire::kReplyType)
        return false;
    // High byte first: 0x01 0x02 gives 0x0102.
    const auto sequence =
        static_cast<std::uint16_t>((reply[wire::kReplySequence] << 8) | reply[wire::kReplySequence + 1]);
    return sequence == lastSequence();
}

} // namespace vel::bench
