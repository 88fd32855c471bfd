/*
 * Sends one request and ends on its first accepted answer or when the resends run out. start() and
 * timeOut() both go through send(), which renews the number in flight and the deadline together.
 */
#include "exchange/answer_exchange.h"

#include <algorithm>

namespace vel::ctl {

AnswerExchange::AnswerExchange(TargetId unit, wire::Command command, std::span<const std::uint8_t> payload,
                               Duration wait, int resends, RequestChannel& channel)
    : unit_(unit), command_(command), payloadSize_(std::min(payload.size(), payload_.size())), wait_(wait),
      resends_(resends), channel_(channel)
{
    std::copy_n(payload.begin(), payloadSize_, payload_.begin());
}

void AnswerExchange::start(TimePoint now) { send(now); }

void AnswerExchange::send(TimePoint now)
{
    inFlight_ = channel_.send(unit_, command_, std::span(payload_.data(), payloadSize_));
    deadline_ = now + wait_;
}

bool AnswerExchange::awaits(const StatusReply& reply) const
{
    return reply.type() == wire::code(command_) && reply.targetId() == unit_;
}

void AnswerExchange::answer(const StatusReply& reply, TimePoint)
{
    reply_ = reply;
    done_ = true;
}

void AnswerExchange::timeOut(TimePoint now)
{
    // Counts time-outs, not sends: with resends_ at 2, the third time-out ends the exchange after
    // three copies.
    if (++timeouts_ > resends_) {
        done_ = true;
        return;
    }
    send(now);
}

} // namespace vel::ctl
