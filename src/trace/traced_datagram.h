// One datagram as a trace keeps it: when it passed, between which IPv4
// endpoints, and its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vel {

// An IPv4 address and a UDP port, both in host byte order.
struct TraceEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const TraceEndpoint&, const TraceEndpoint&) = default;
};

// Bytes kept of one datagram; a longer one keeps its length but not its tail.
// Every request and reply fits, and so does any datagram vel-sim sends.
inline constexpr std::size_t kTraceCapture = 512;

struct TracedDatagram {
    std::int64_t seconds = 0; // since the epoch
    std::int32_t microseconds = 0;
    TraceEndpoint from;
    TraceEndpoint to;
    std::uint16_t length = 0;   // on the wire
    std::uint16_t captured = 0; // kept in `bytes`, at most kTraceCapture
    std::array<std::uint8_t, kTraceCapture> bytes;
};

} // namespace vel
