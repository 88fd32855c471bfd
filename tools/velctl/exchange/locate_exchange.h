#pragma once

#include <vector>

#include "exchange/exchange.h"
#include "exchange/request_channel.h"
#include "vocabulary/unit_text.h"

namespace vel::ctl {

// Locate: a request to 00 00 at the start of the wait and again at a third
// and two thirds of it, so that one lost request or answer does not hide a
// unit.  Every unit that answers within the wait is collected, one entry per
// unit in the order first heard, holding its latest answer.  When `wanted`
// names units, the wait ends early once each of them has answered.
class LocateExchange final : public Exchange {
public:
    LocateExchange(Duration wait, std::vector<UnitRef> wanted, RequestChannel& channel);

    void start(TimePoint now) override;
    bool awaits(const StatusReply& reply) const override;
    void answer(const StatusReply& reply, TimePoint now) override;
    void timeOut(TimePoint now) override;

    TimePoint deadline() const override { return deadline_; }
    bool finished() const override { return done_; }
    std::uint16_t inFlight() const override { return inFlight_; }

    const std::vector<StatusReply>& units() const { return units_; }

    // Requests sent within one wait.
    static constexpr int kRequests = 3;

private:
    void send();
    bool allWantedFound() const;

    Duration wait_;
    std::vector<UnitRef> wanted_;
    // When every unit wanted is named by ID: the IDs not heard yet, by
    // ID, and how many, so that an answer costs the same however many units
    // are wanted.  Otherwise each answer looks the wanted units up.
    bool wantedById_ = true;
    std::vector<bool> unheardIds_;
    std::size_t unheard_ = 0;
    RequestChannel& channel_;

    TimePoint started_{};
    TimePoint deadline_{};
    int sent_ = 0;
    std::uint16_t inFlight_ = 0;
    bool done_ = false;
    std::vector<StatusReply> units_;
};

} // namespace vel::ctl
