#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "exchange/exchange.h"
#include "exchange/request_channel.h"

namespace vel::ctl {

// How long an erase may take before its answer comes.
inline constexpr Duration kEraseLimit = std::chrono::seconds(20);
// How long a reset may take before its answer comes.
inline constexpr Duration kResetLimit = std::chrono::seconds(1);

// One request to one unit (erase, reset, set IP address) and its answer, a
// reply of the request's type from that unit.  Without an answer in time the
// request goes out again, as often as `resends` allows.
class AnswerExchange final : public Exchange {
public:
    AnswerExchange(TargetId unit, wire::Command command, std::span<const std::uint8_t> payload, Duration wait,
                   int resends, RequestChannel& channel);

    void start(TimePoint now) override;
    bool awaits(const StatusReply& reply) const override;
    void answer(const StatusReply& reply, TimePoint now) override;
    void timeOut(TimePoint now) override;

    TimePoint deadline() const override { return deadline_; }
    bool finished() const override { return done_ || interference_; }
    std::uint16_t inFlight() const override { return inFlight_; }

    TargetId unit() const override { return unit_; }
    // The answer; none when the unit did not answer in time.
    const std::optional<StatusReply>& reply() const { return reply_; }

private:
    void send(TimePoint now);

    TargetId unit_;
    wire::Command command_;
    std::array<std::uint8_t, wire::kIpPayloadSize> payload_{};
    std::size_t payloadSize_;
    Duration wait_;
    int resends_;
    RequestChannel& channel_;

    TimePoint deadline_{};
    std::uint16_t inFlight_ = 0;
    int timeouts_ = 0;
    bool done_ = false;
    std::optional<StatusReply> reply_;
};

} // namespace vel::ctl
