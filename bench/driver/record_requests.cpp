#include "record_requests.h"

#include <algorithm>

namespace vel::bench {

std::span<const std::uint8_t> RecordRequests::next()
{
    const std::size_t command = WriteHeader(request_, target_, sequence_);
    request_[command] = wire::code(wire::Command::ProgramRecord);
    std::fill_n(request_.begin() + wire::kRequestPayload, wire::kRecordSize, std::uint8_t{0xA5});
    return {request_.data(), wire::kRecordRequestLength};
}

bool RecordRequests::answersLast(const std::uint8_t* reply, std::size_t length) const
{
    if (length <= wire::kReplyType)
        return false;
    const auto sequence =
        static_cast<std::uint16_t>((reply[wire::kReplySequence] << 8) | reply[wire::kReplySequence + 1]);
    return sequence == lastSequence();
}

} // namespace vel::bench
