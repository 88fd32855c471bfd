// A datagram the simulator sends, and the receiver of the core's output.
#pragma once

#include "core/endpoint.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vel::sim {

// Status replies have a fixed length; the buffer also holds oversized garbage.
inline constexpr std::size_t kReplyLength = 20;
inline constexpr std::size_t kMaxDatagram = 512;

// Which injected faults shaped a datagram, as bits.
namespace fault_tag {
inline constexpr std::uint8_t kLate = 0x01;
inline constexpr std::uint8_t kDuplicate = 0x02;
inline constexpr std::uint8_t kWrongSequence = 0x04;
inline constexpr std::uint8_t kReordered = 0x08;
inline constexpr std::uint8_t kRecordError = 0x10;
inline constexpr std::uint8_t kGarbage = 0x20;
inline constexpr std::uint8_t kNotStored = 0x40; // not a fault: the image could not be written
inline constexpr std::uint8_t kQueueFull = 0x80; // not a fault: dropped, the delayed-reply queue was full
} // namespace fault_tag

struct Reply {
    Endpoint to;
    std::chrono::microseconds delay{0}; // from the request's arrival
    std::uint8_t faults = 0;            // fault_tag bits
    std::size_t size = 0;
    std::array<std::uint8_t, kMaxDatagram> bytes{};

    std::span<const std::uint8_t> datagram() const { return {bytes.data(), size}; }
};

class ReplySink {
public:
    virtual void send(const Reply& reply) = 0;
    // A reply that an injected fault keeps from being sent.
    virtual void dropped(const Reply& reply) = 0;

protected:
    ~ReplySink() = default;
};

} // namespace vel::sim
