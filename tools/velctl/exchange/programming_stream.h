#pragma once

#include <cstddef>
#include <cstdint>

#include "exchange/exchange.h"
#include "exchange/request_channel.h"
#include "firmware/record_source.h"
#include "protocol/target_id.h"

namespace vel::ctl {

// The programming run of one unit: each record goes out as command 4 and
// waits for its acknowledgement before the next; an unacknowledged record is
// sent again, with a new number, after each supervision time-out, and the
// time-out after the last resend fails the run.  The acknowledgement's status
// word can abort the run.  An acknowledgement sends the next record without
// allocating or formatting anything.  After the last acknowledgement the run
// stays open until `settle` has passed since its first record went out: a
// second source answering its requests up to `settle` more slowly than the
// unit has then been heard, however short the run, and a second reply to one
// of its requests that comes while it stays open still ends it.
class ProgrammingStream final : public Exchange {
public:
    // Told of every record sent again.
    class ResendListener {
    public:
        virtual ~ResendListener() = default;
        virtual void resent(TargetId unit, std::size_t record) = 0;
    };
    struct Settings {
        Duration supervision;
        int resends;
        ResendListener* listener = nullptr;
        Duration settle{};
    };
    enum class Outcome { Running, Complete, NotInLoaderMode, RecordError, Timeout };

    // `records` must hold at least one record and outlive the stream.
    ProgrammingStream(TargetId unit, RecordSource& records, Settings settings, RequestChannel& channel);

    void start(TimePoint now) override;
    bool awaits(const StatusReply& reply) const override;
    void answer(const StatusReply& reply, TimePoint now) override;
    void timeOut(TimePoint now) override;

    TimePoint deadline() const override { return deadline_; }
    bool finished() const override { return outcome_ != Outcome::Running || interference_; }
    std::uint16_t inFlight() const override { return inFlight_; }

    TargetId unit() const override { return unit_; }
    // Ends the run where it stands: its elapsed time stops now.
    void interfere(Interference seen, TimePoint now) override;
    Outcome outcome() const { return outcome_; }
    std::size_t acknowledged() const { return acknowledged_; }
    std::size_t total() const { return records_.size(); }
    // Records sent again after a time-out, over the whole run.
    std::size_t resends() const { return resendCount_; }
    // From the first record sent to the end of the run, or to `now` while it runs.
    Duration elapsed(TimePoint now) const { return (finished() ? ended_ : now) - started_; }
    // The acknowledgement that ended the run (complete or aborted).
    const StatusReply& finalReply() const { return finalReply_; }

private:
    void send(TimePoint now);
    void finish(Outcome outcome, const StatusReply& reply, TimePoint now);

    TargetId unit_;
    RecordSource& records_;
    Settings settings_;
    RequestChannel& channel_;

    Outcome outcome_ = Outcome::Running;
    std::size_t acknowledged_ = 0; // also the index of the record in flight
    int timeouts_ = 0;
    bool settling_ = false; // every record acknowledged; complete at the deadline
    std::size_t resendCount_ = 0;
    TimePoint started_{};
    TimePoint ended_{};
    std::uint16_t inFlight_ = 0;
    TimePoint deadline_{};
    StatusReply finalReply_;
};

} // namespace vel::ctl
