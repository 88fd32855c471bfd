/*
 * Turns raw bytes into a Request or into nothing. The header length and marker are checked first,
 * then the exact length that the command code demands, so later code can rely on the payload's
 * size without checking it again.
 */
#include "core/request.h"

#include "protocol/wire.h"

#include <cstddef>

namespace vel::sim {
namespace {

using wire::Command;

std::optional<std::size_t> lengthOf(std::uint8_t command)
{
    switch (static_cast<Command>(command)) {
    case Command::Locate:
    case Command::InvalidateProgramSpace:
    case Command::Capture:
    case Command::EraseDevice:
    case Command::EraseProgramMemory:
    case Command::EraseDataMemory:
    case Command::Reset: return wire::kHeaderLength;
    case Command::SetIpAddress: return wire::kSetIpLength;
    case Command::ProgramRecord: return wire::kRecordRequestLength;
    }
    return std::nullopt;
}

std::uint16_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

} // namespace

std::optional<Request> parseRequest(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() < wire::kHeaderLength || datagram[wire::kRequestMarker] != wire::kMarker0 ||
        datagram[wire::kRequestMarker + 1] != wire::kMarker1)
        return std::nullopt;
    const std::uint8_t command = datagram[wire::kRequestCommand];
    // For an unknown code lengthOf returns nullopt, which compares unequal to every size, so this
    // one test rejects it too.
    if (lengthOf(command) != datagram.size())
        return std::nullopt;
    // The payload is a view into the datagram, not a copy, and must not outlive its buffer.
    return Request{
        .target = bigEndian(datagram, wire::kRequestTargetId),
        .sequence = bigEndian(datagram, wire::kRequestSequence),
        .command = command,
        .payload = datagram.subspan(wire::kRequestPayload),
    };
}

} // namespace vel::sim
