#pragma once

#include <cstdint>
#include <span>

#include "protocol/control_request.h"

namespace vel::bench {

// Program-record requests (31 bytes) to one unit, numbered as the window
// numbers them, each carrying the same 24-byte record.
class RecordRequests {
public:
    explicit RecordRequests(TargetId target) : target_(target) {}

    std::span<const std::uint8_t> next();
    std::uint16_t lastSequence() const { return *sequence_.lastIssued(); }

    // Whether `reply` answers the last request built.
    bool answersLast(const std::uint8_t* reply, std::size_t length) const;

private:
    TargetId target_;
    ControlSequence sequence_;
    RequestBuffer request_{};
};

} // namespace vel::bench
