#pragma once

#include "exchange/exchange.h"
#include "exchange/request_channel.h"

namespace vel::ctl {

// The window repeats its capture request every 500 ms.
inline constexpr Duration kCaptureRepeat = std::chrono::milliseconds(500);
// How long velctl waits for loader mode unless told otherwise.
inline constexpr Duration kCaptureLimit = std::chrono::seconds(10);

// Capture: the capture request (command 3) again at every repeat interval
// until the unit answers with loader mode (0x4000) or the time limit passes.
// An answer without loader mode leaves the repeats running.
class CaptureExchange final : public Exchange {
public:
    CaptureExchange(TargetId unit, Duration repeat, Duration limit, RequestChannel& channel);

    void start(TimePoint now) override;
    bool awaits(const StatusReply& reply) const override;
    void answer(const StatusReply& reply, TimePoint now) override;
    void timeOut(TimePoint now) override;

    TimePoint deadline() const override { return deadline_; }
    bool finished() const override { return done_ || interference_; }
    std::uint16_t inFlight() const override { return inFlight_; }

    TargetId unit() const override { return unit_; }
    bool captured() const { return captured_; }
    // The unit's last answer, if it gave one.
    const std::optional<StatusReply>& lastReply() const { return lastReply_; }

private:
    void send(TimePoint now);

    TargetId unit_;
    Duration repeat_;
    Duration limit_;
    RequestChannel& channel_;

    TimePoint giveUpAt_{};
    TimePoint deadline_{};
    std::uint16_t inFlight_ = 0;
    bool done_ = false;
    bool captured_ = false;
    std::optional<StatusReply> lastReply_;
};

} // namespace vel::ctl
