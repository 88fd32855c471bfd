/*
 * Builds requests in place in the caller's buffer: WriteHeader fills the bytes before the command
 * and takes a sequence number, then FinishRequest adds the command and payload. Callers may run
 * the two steps themselves or use WriteRequest for both.
 */
#include "protocol/control_request.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vel {

std::size_t WriteHeader(RequestBuffer& request, TargetId target, ControlSequence& sequence)
{
    const std::uint16_t number = sequence.issue();
    request[wire::kRequestMarker] = wire::kMarker0;
    request[wire::kRequestMarker + 1] = wire::kMarker1;
    request[wire::kRequestTargetId] = target[0];
    request[wire::kRequestTargetId + 1] = target[1];
    // High byte first: number 258 is written as 1, 2.
    request[wire::kRequestSequence] = static_cast<std::uint8_t>(number >> 8);
    request[wire::kRequestSequence + 1] = static_cast<std::uint8_t>(number);
    return wire::kRequestCommand;
}

std::size_t FinishRequest(RequestBuffer& request, wire::Command command, std::span<const std::uint8_t> payload)
{
    // Checked before the command or payload is written, but a header written earlier has already
    // used up its number.
    if (payload.size() > request.size() - wire::kRequestPayload)
        throw std::length_error("request payload of " + std::to_string(payload.size()) + " bytes");
    request[wire::kRequestCommand] = wire::code(command);
    std::copy(payload.begin(), payload.end(), request.begin() + wire::kRequestPayload);
    // Bytes beyond this length may remain from a longer earlier request, so they are not part of
    // this one.
    return wire::kHeaderLength + payload.size();
}

std::size_t WriteRequest(RequestBuffer& request, TargetId target, ControlSequence& sequence, wire::Command command,
                         std::span<const std::uint8_t> payload)
{
    WriteHeader(request, target, sequence);
    return FinishRequest(request, command, payload);
}

std::size_t WriteCommand(RequestBuffer& request, TargetId target, ControlSequence& sequence, wire::Command command)
{
    return WriteRequest(request, target, sequence, command, {});
}

} // namespace vel
