// The -v log: one line on stderr for each request received and each reply
// sent or dropped, with the datagram in hex.
#pragma once

#include "core/endpoint.h"
#include "core/reply.h"

#include <cstdint>
#include <span>

namespace vel::sim {

void logRequest(std::span<const std::uint8_t> datagram, const Arrival& arrival);
void logReply(const Reply& reply, bool sent);

} // namespace vel::sim
