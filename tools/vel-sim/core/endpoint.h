// Where a request came from and how it arrived, in the simulator's own terms
// (no socket types), so the core can be driven without a network.
#pragma once

#include <chrono>
#include <cstdint>

namespace vel::sim {

using Clock = std::chrono::steady_clock;

// IPv4 address and port, both in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

struct Arrival {
    Endpoint source;
    bool multicast = false; // the datagram's destination was a multicast group
    Clock::time_point at;
};

} // namespace vel::sim
