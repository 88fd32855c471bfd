#include "exchange/programming_stream.h"

#include "protocol/reply_decision.h"

namespace vel::ctl {

ProgrammingStream::ProgrammingStream(TargetId unit, RecordSource& records, Settings settings,
                                     RequestChannel& channel)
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
    return reply.type() == wire::code(wire::Command::ProgramRecord) && reply.targetId() == unit_;
}

void ProgrammingStream::send(TimePoint now)
{
    inFlight_ = channel_.send(unit_, wire::Command::ProgramRecord, records_.record(acknowledged_));
    deadline_ = now + settings_.supervision;
}

void ProgrammingStream::answer(const StatusReply& reply, TimePoint now)
{
    switch (JudgeAcknowledgement(reply.status())) {
    case AcknowledgeVerdict::NotInLoaderMode:
        finish(Outcome::NotInLoaderMode, reply, now);
        return;
    case AcknowledgeVerdict::RecordError:
        finish(Outcome::RecordError, reply, now);
        return;
    case AcknowledgeVerdict::Accepted:
        break;
    }
    if (++acknowledged_ == records_.size()) {
        finish(Outcome::Complete, reply, now);
        return;
    }
    timeouts_ = 0;
    send(now);
}

void ProgrammingStream::timeOut(TimePoint now)
{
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

void ProgrammingStream::finish(Outcome outcome, const StatusReply& reply, TimePoint now)
{
    outcome_ = outcome;
    ended_ = now;
    finalReply_ = reply;
}

} // namespace vel::ctl
