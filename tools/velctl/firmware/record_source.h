#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/wire.h"

namespace vel::ctl {

using RecordBytes = std::span<const std::uint8_t, wire::kRecordSize>;

// The records of a firmware file as one programming run asks for them: each
// index once it is due, the same index again for a resend, and never an
// earlier one.  A short last read keeps the previous record's tail behind
// its new bytes (zeros when the file is shorter than one record); the units
// expect exactly that.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual std::size_t size() const = 0;
    // Valid until the next call.  Throws Failure (Io) when it cannot be read.
    virtual RecordBytes record(std::size_t index) = 0;
};

} // namespace vel::ctl
