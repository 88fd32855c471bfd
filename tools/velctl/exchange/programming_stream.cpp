/*
 * Sends a unit's records one at a time, moving on when the one in flight is acknowledged. answer()
 * and timeOut() both lead back to send(), which takes the record at acknowledged_, so a resend
 * repeats the same record until the count moves.
 */
#include "exchange/programming_stream.h"

#include <utility>

#include "protocol/reply_decision.h"

namespace vel::ctl {

ProgrammingStream::ProgrammingStream(TargetId unit, RecordSource& records, Settings settings, RequestChannel& channel)
    : unit_(unit), records_(records), settings_(settings), channel_(channel)
{
}

void ProgrammingStream::start(TimePoint now)
{
    started_ = now;
    send(now);
}

bool ProgrammingStream::awaits(const StatusReply& reply) const
{
    // While settling there is no record left to acknowledge, so nothing is awaited.
    return !settling_ && reply.type() == wire::code(wire::Command::ProgramRecord) && reply.targetId() == unit_;
}

void ProgrammingStream::send(TimePoint now)
{
    inFlight_ = channel_.send(unit_, wire::Command::ProgramRecord, records_.record(acknowledged_));
    deadline_ = now + settings_.supervision;
}

void ProgrammingStream::answer(const StatusReply& reply, TimePoint now)
{
    switch (JudgeAcknowledgement(reply.status())) {
    case AcknowledgeVerdict::NotInLoaderMode: finish(Outcome::NotInLoaderMode, reply, now); return;
    case AcknowledgeVerdict::RecordError: finish(Outcome::RecordError, reply, now); return;
    case AcknowledgeVerdict::Accepted: break;
    }
    if (++acknowledged_ == records_.size()) {
        // A second source that answers the run's requests up to `settle`
        // later than the unit has answered its first record by then.
        const TimePoint heard = started_ + settings_.settle;
        // With `settle` at 200 ms, a last acknowledgement 250 ms after the start completes at
        // once; one at 150 ms leaves the run open for 50 ms more.
        if (heard <= now) {
            finish(Outcome::Complete, reply, now);
            return;
        }
        settling_ = true;
        ended_ = now;
        finalReply_ = reply;
        deadline_ = heard;
        return;
    }
    // The resend allowance is per record, not per run.
    timeouts_ = 0;
    send(now);
}

void ProgrammingStream::timeOut(TimePoint now)
{
    if (settling_) {
        outcome_ = Outcome::Complete; // its time is that of the last acknowledgement
        return;
    }
    // With `resends` at 2, the first two time-outs send the record again and the third ends the
    // run.
    if (++timeouts_ > settings_.resends) {
        outcome_ = Outcome::Timeout;
        ended_ = now;
        return;
    }
    ++resendCount_;
    if (settings_.listener)
        settings_.listener->resent(unit_, acknowledged_);
    send(now);
}

void ProgrammingStream::interfere(Interference seen, TimePoint now)
{
    // Set before the base call, because finished() also looks at interference_. A settling run
    // keeps the time of its last acknowledgement.
    if (!finished() && !settling_)
        ended_ = now;
    Exchange::interfere(std::move(seen), now);
}

void ProgrammingStream::finish(Outcome outcome, const StatusReply& reply, TimePoint now)
{
    outcome_ = outcome;
    ended_ = now;
    finalReply_ = reply;
}

} // namespace vel::ctl
