// Named settings of the simulated units: how they behave, and which faults the
// simulator injects into their replies.  Probabilities are fractions 0..1.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vel::sim {

struct Behaviour {
    unsigned capturesToEnterLoader = 1;
    std::chrono::microseconds eraseDelay = std::chrono::milliseconds(1000);
};

// Answer the record that would become the atRecord-th of a unit's image
// (1-based) with these record error bits instead of appending it, once per unit.
struct RecordError {
    std::uint16_t status = 0;
    unsigned atRecord = 0;
};

struct Faults {
    double dropReplies = 0;
    double dropAcks = 0;        // acknowledgements of records only
    double duplicateReplies = 0;
    std::chrono::microseconds replyDelay{0}; // every reply, stands for the network
    double lateReplies = 0;                  // delayed by lateDelay on top
    std::chrono::microseconds lateDelay = std::chrono::milliseconds(700);
    double reorderReplies = 0; // held back and sent after the next reply
    double wrongSequence = 0;  // answered with the previous request's number
    double garbage = 0;        // an extra malformed datagram before the replies
    std::optional<RecordError> recordError{};
};

} // namespace vel::sim
