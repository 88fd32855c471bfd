#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/deadline_wheel.h"
#include "exchange/exchange.h"

namespace vel::ctl {

// What a reply did to the exchanges.
enum class ExchangeDelivery {
    Answer,    // it answered a request in flight
    Unmatched, // it answered none: unknown or late, or the same again as a reply already taken
    Disagrees, // it answered a request of a unit as no unit alone would: that unit's exchange has ended
};

// Exchanges that share one socket and one counter.  A reply goes to the
// exchange that sent the request whose number it carries, and only while
// that request is still the exchange's copy in flight.  The reply taken for
// each number is remembered (type and status word): a later reply of the
// same unit to that number that differs, or one of another type to the copy
// in flight, is evidence of a second source, and ends the unit's exchange.
// No sockets and no clock: the loop around it hands in the replies and the
// time.  The deadlines are kept on a DeadlineWheel, so that a reply, a
// time-out and finding the next deadline cost the same however many
// exchanges there are; an exchange that has finished, or whose deadline
// changed, outside the set is found out when its deadline comes up.
class ExchangeSet {
public:
    explicit ExchangeSet(std::vector<Exchange*> exchanges);

    void start(TimePoint now);
    ExchangeDelivery deliver(const StatusReply& reply, TimePoint now);
    // Whether one of the exchanges sent request `sequence`.
    bool issued(std::uint16_t sequence) const { return sender_[sequence] >= 0; }
    // The exchange that sent request `sequence` to one unit, while no later
    // request has taken the number; null for none.
    Exchange* sentTo(std::uint16_t sequence) const;
    // Ends every unfinished exchange with `unit` on `seen`; with 00 00 (a
    // request to every unit), that of every unit.
    void interfere(TargetId unit, const Interference& seen, TimePoint now);
    // Times out every unfinished exchange whose deadline has come.
    void expire(TimePoint now);
    // The earliest deadline of the unfinished exchanges; none once all have finished.
    std::optional<TimePoint> nextDeadline();
    std::size_t size() const { return exchanges_.size(); }

private:
    void track(std::size_t index);
    // The exchange whose deadline is the earliest, the wheel brought up to
    // date with it first; none once all have finished.
    std::optional<std::size_t> earliest();

    std::vector<Exchange*> exchanges_;
    // Indexed by sequence number: the exchange that last sent that number, or -1.
    std::vector<std::int32_t> sender_;
    // Indexed by sequence number: the reply taken for it (kTaken, type,
    // status word), or 0 while none has been.
    std::vector<std::uint32_t> taken_;
    DeadlineWheel deadlines_;
};

} // namespace vel::ctl
