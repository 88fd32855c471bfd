/*
 * Assembles each request in one reused buffer, sends only the part that was filled and returns the
 * sequence number that went into its header.
 */
#include "request_channel.h"

#include <algorithm>

namespace vel::ctl {

std::uint16_t RequestChannel::send(TargetId unit, wire::Command command, std::span<const std::uint8_t> payload)
{
    request_[WriteHeader(request_, unit, sequence_)] = wire::code(command);
    std::copy(payload.begin(), payload.end(), request_.begin() + wire::kRequestPayload);
    sender_.SendBuffer(request_.data(), wire::kHeaderLength + payload.size());
    return *sequence_.lastIssued();
}

} // namespace vel::ctl
