// Reading a control PDU as a unit does: anything malformed is not a request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vel::sim {

struct Request {
    std::uint16_t target = 0; // ID bytes as sent, first byte high
    std::uint16_t sequence = 0;
    std::uint8_t command = 0;
    std::span<const std::uint8_t> payload;
};

// Rejects a wrong marker, an unknown command code, and any length other than
// the one the command's payload gives.
std::optional<Request> parseRequest(std::span<const std::uint8_t> datagram);

} // namespace vel::sim
