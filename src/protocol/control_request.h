#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/target_id.h"
#include "protocol/wire.h"

namespace vel {

// `ControlSeq`: numbers the control PDUs.  Every header takes the current
// value and advances it, wrapping from 65535 to 0, whether or not the request
// is then sent: the reply check compares against the last number issued.
class ControlSequence {
public:
    ControlSequence() = default;
    // Starts at `first` instead of 0.
    explicit ControlSequence(std::uint16_t first) : next_(first) {}

    std::uint16_t issue()
    {
        issuedAny_ = true;
        return next_++;
    }
    std::uint16_t next() const { return next_; }
    void reset()
    {
        next_ = 0;
        issuedAny_ = false;
    }

    // The number carried by the most recent header, or none before the first.
    std::optional<std::uint16_t> lastIssued() const
    {
        if (!issuedAny_)
            return std::nullopt;
        return static_cast<std::uint16_t>(next_ - 1);
    }

private:
    std::uint16_t next_ = 0;
    bool issuedAny_ = false;
};

// `RequestBuffer`: every request is built here and sent from here.
using RequestBuffer = std::array<std::uint8_t, wire::kDatagramMax>;

// Writes marker, target ID and the next sequence number; returns the offset
// of the command code (6).
std::size_t WriteHeader(RequestBuffer& request, TargetId target, ControlSequence& sequence);

// Writes the command code and its payload after a header from WriteHeader
// and returns the request's length (7 + payload).  Throws std::length_error
// for a payload longer than the buffer holds.
std::size_t FinishRequest(RequestBuffer& request, wire::Command command, std::span<const std::uint8_t> payload = {});

// Writes a complete request, header, command and payload, and returns its
// length.
std::size_t WriteRequest(RequestBuffer& request, TargetId target, ControlSequence& sequence, wire::Command command,
                         std::span<const std::uint8_t> payload);

// Writes a complete payload-less request and returns its length (7).
std::size_t WriteCommand(RequestBuffer& request, TargetId target, ControlSequence& sequence, wire::Command command);

} // namespace vel
