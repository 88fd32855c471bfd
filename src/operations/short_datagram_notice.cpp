/*
 * Limits log lines about short datagrams by counting the drops between two lines.
 */
#include "operations/short_datagram_notice.h"

#include <chrono>

namespace vel {
namespace {
constexpr auto kLinePeriod = std::chrono::seconds(1);
}

std::optional<std::string> ShortDatagramNotice::dropped(std::size_t length)
{
    const MonotonicClock::TimePoint now = clock_.now();
    // The second runs from the last line, not the last drop: drops at 0, 400, 900 and 1000 ms log
    // at 0 and at 1000, "and 2 more".
    if (lastLine_ && now - *lastLine_ < kLinePeriod) {
        ++unlogged_;
        return std::nullopt;
    }
    std::string line = "**ERROR Datagram too short for a reply dropped: " + std::to_string(length) + " bytes";
    if (unlogged_ != 0)
        line += " (and " + std::to_string(unlogged_) + " more since the last such line)";
    lastLine_ = now;
    unlogged_ = 0;
    return line;
}

} // namespace vel
