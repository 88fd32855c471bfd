#pragma once

#include <cstdint>
#include <optional>

#include "exchange/clock.h"
#include "exchange/interference.h"
#include "protocol/status_reply.h"

namespace vel::ctl {

// One unit's stop-and-wait conversation: at most one request in flight, each
// copy numbered anew, driven by two events, an answer and a time-out.  Only a
// reply that carries the number of the copy in flight is an answer; a late
// answer to an earlier copy is ignored.
class Exchange {
public:
    virtual ~Exchange() = default;

    // Sends the first request.
    virtual void start(TimePoint now) = 0;
    // Whether a reply carrying the in-flight number is the answer awaited
    // (the reply type and, where one unit is addressed, its ID).
    virtual bool awaits(const StatusReply& reply) const = 0;
    virtual void answer(const StatusReply& reply, TimePoint now) = 0;
    // The deadline has come without an answer.
    virtual void timeOut(TimePoint now) = 0;

    virtual TimePoint deadline() const = 0;
    virtual bool finished() const = 0;
    // The number of the request copy in flight.
    virtual std::uint16_t inFlight() const = 0;
    // The one unit it talks to; 00 00 when it addresses every unit.
    virtual TargetId unit() const { return kNoTarget; }

    // Ends an unfinished exchange on evidence that it does not talk to one
    // unit alone; the first evidence is kept.  Its finished() is true from now on.
    virtual void interfere(Interference seen, TimePoint now);
    const std::optional<Interference>& interference() const { return interference_; }

protected:
    std::optional<Interference> interference_;
};

} // namespace vel::ctl
