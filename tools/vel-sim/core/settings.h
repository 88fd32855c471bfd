// Named settings of the simulated units: how they behave, and which faults the
// simulator injects into their replies.  Probabilities are fractions 0..1.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vel::sim {

// What a unit does with a record identical to the one it stored just before.
// Nothing in a request tells a resend (its acknowledgement was lost, late or
// not read in time) from a file that holds the same record twice in a row,
// so the simulator does not guess from its own faults: one rule holds,
// whatever caused the repeat.
enum class RepeatRule {
    Retransmission, // acknowledged and not stored again: every resend is safe
    Store,          // stored again, like any other record
};

struct Behaviour {
    unsigned capturesToEnterLoader = 1;
    std::chrono::microseconds eraseDelay = std::chrono::milliseconds(1000);
    RepeatRule repeatRule = RepeatRule::Retransmission;
};

// The status bit added to a record that could not be stored (the image file
// could not be opened): the simulator's choice of record error bit.
inline constexpr std::uint16_t kRecordNotStoredBit = 0x0040;

// Answer the record that would become the atRecord-th of a unit's image
// (1-based) with these record error bits instead of appending it, once per unit.
struct RecordError {
    std::uint16_t status = 0;
    unsigned atRecord = 0;
};

struct Faults {
    double dropReplies = 0;
    double dropAcks = 0; // acknowledgements of records only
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
