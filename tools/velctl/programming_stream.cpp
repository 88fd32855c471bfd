/*
 * Sends an image to one unit a record at a time, with the next record going out only once the last
 * is accepted. acknowledged_ is both the number of records accepted and the index of the record to
 * send, so a resend after a time-out repeats the same record. The stream ends on the last
 * acceptance, on an error status or when its resends run out.
 */
#include "programming_stream.h"

#include "protocol/reply_decision.h"

namespace vel::ctl {

ProgrammingStream::ProgrammingStream(TargetId unit, const RecordImage& image, Settings settings,
                                     RequestChannel& channel)
    : unit_(unit), image_(image), settings_(settings), channel_(channel)
{
}

void ProgrammingStream::start(TimePoint now) { send(now); }

bool ProgrammingStream::awaits(const StatusReply& reply) const
{
    return reply.type() == wire::code(wire::Command::ProgramRecord) && reply.targetId() == unit_;
}

void ProgrammingStream::send(TimePoint now)
{
    inFlight_ = channel_.send(unit_, wire::Command::ProgramRecord, image_.record(acknowledged_));
    deadline_ = now + settings_.supervision;
}

void ProgrammingStream::answer(const StatusReply& reply, TimePoint now)
{
    switch (JudgeAcknowledgement(reply.status())) {
    case AcknowledgeVerdict::NotInLoaderMode:
        finish(Outcome::NotInLoaderMode, reply);
        return;
    case AcknowledgeVerdict::RecordError:
        finish(Outcome::RecordError, reply);
        return;
    case AcknowledgeVerdict::Accepted:
        break;
    }
    // Counted before the comparison, so send never asks for a record past the end: with 3 records,
    // the third acceptance makes it 3 and completes the stream.
    if (++acknowledged_ == image_.size()) {
        finish(Outcome::Complete, reply);
        return;
    }
    // Each record gets the full allowance of resends.
    timeouts_ = 0;
    send(now);
}

void ProgrammingStream::timeOut(TimePoint now)
{
    // With 2 resends a record goes out three times at most, and the third time-out ends the
    // stream. No reply is stored on this path.
    if (++timeouts_ > settings_.resends) {
        outcome_ = Outcome::Timeout;
        return;
    }
    send(now);
}

void ProgrammingStream::finish(Outcome outcome, const StatusReply& reply)
{
    outcome_ = outcome;
    finalReply_ = reply;
}

} // namespace vel::ctl
