#include "protocol/control_request.h"

namespace vel {

std::size_t WriteHeader(RequestBuffer& request, TargetId target, ControlSequence& sequence)
{
    const std::uint16_t number = sequence.issue();
    request[wire::kRequestMarker] = wire::kMarker0;
    request[wire::kRequestMarker + 1] = wire::kMarker1;
    request[wire::kRequestTargetId] = target[0];
    request[wire::kRequestTargetId + 1] = target[1];
    request[wire::kRequestSequence] = static_cast<std::uint8_t>(number >> 8);
    request[wire::kRequestSequence + 1] = static_cast<std::uint8_t>(number);
    return wire::kRequestCommand;
}

std::size_t WriteCommand(RequestBuffer& request, TargetId target, ControlSequence& sequence,
                         wire::Command command)
{
    request[WriteHeader(request, target, sequence)] = wire::code(command);
    return wire::kHeaderLength;
}

} // namespace vel
