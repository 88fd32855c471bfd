#pragma once

#include <vector>

#include "exchange.h"
#include "request_channel.h"
#include "unit_text.h"

namespace vel::ctl {

// Locate: one request to 00 00, then every unit that answers it within the
// wait is collected, one entry per unit in the order first heard, holding its
// latest answer.  When `wanted` names units, the wait ends early once each of
// them has answered.
class LocateExchange final : public Exchange {
public:
    LocateExchange(Duration wait, std::vector<UnitRef> wanted, RequestChannel& channel);

    void start(TimePoint now) override;
    bool awaits(const StatusReply& reply) const override;
    void answer(const StatusReply& reply, TimePoint now) override;
    void timeOut(TimePoint) override { done_ = true; }

    TimePoint deadline() const override { return deadline_; }
    bool finished() const override { return done_; }
    std::uint16_t inFlight() const override { return inFlight_; }

    const std::vector<StatusReply>& units() const { return units_; }

private:
    bool allWantedFound() const;

    Duration wait_;
    std::vector<UnitRef> wanted_;
    RequestChannel& channel_;

    TimePoint deadline_{};
    std::uint16_t inFlight_ = 0;
    bool done_ = false;
    std::vector<StatusReply> units_;
};

} // namespace vel::ctl
