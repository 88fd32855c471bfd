#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "operations/monotonic_clock.h"

namespace vel {

// A datagram shorter than the reply fields the tool reads (bytes 0-18) is no
// reply: read as one, its missing bytes would come from earlier datagrams
// left in the receive buffer.  It is dropped and noted in the log, but a
// flood of them must not flood the log: at most one line a second, which
// counts the drops left unlogged since the line before.
class ShortDatagramNotice {
public:
    explicit ShortDatagramNotice(const MonotonicClock& clock) : clock_(clock) {}

    // The line to log for this drop, or nothing within a second of the last.
    std::optional<std::string> dropped(std::size_t length);

private:
    const MonotonicClock& clock_;
    std::optional<MonotonicClock::TimePoint> lastLine_;
    std::uint64_t unlogged_ = 0;
};

} // namespace vel
