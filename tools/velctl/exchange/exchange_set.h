#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/exchange.h"

namespace vel::ctl {

// Exchanges that share one socket and one counter.  A reply goes to the
// exchange that sent the request whose number it carries, and only while
// that request is still the exchange's copy in flight.  No sockets and no
// clock: the loop around it hands in the replies and the time.
class ExchangeSet {
public:
    explicit ExchangeSet(std::vector<Exchange*> exchanges);

    void start(TimePoint now);
    // False when the reply answers no request in flight, or not as awaited.
    bool deliver(const StatusReply& reply, TimePoint now);
    // Times out every unfinished exchange whose deadline has come.
    void expire(TimePoint now);
    // The earliest deadline of the unfinished exchanges; none once all have finished.
    std::optional<TimePoint> nextDeadline() const;
    std::size_t size() const { return exchanges_.size(); }

private:
    void track(std::size_t index);

    std::vector<Exchange*> exchanges_;
    // Indexed by sequence number: the exchange that last sent that number, or -1.
    std::vector<std::int32_t> sender_;
};

} // namespace vel::ctl
