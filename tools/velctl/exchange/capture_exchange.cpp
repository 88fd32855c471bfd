/*
 * Repeats one request until a reply shows loader mode or the overall limit passes; start() fixes
 * that limit once, and send() renews only the shorter deadline.
 */
#include "exchange/capture_exchange.h"

#include <algorithm>

namespace vel::ctl {

CaptureExchange::CaptureExchange(TargetId unit, Duration repeat, Duration limit, RequestChannel& channel)
    : unit_(unit), repeat_(repeat), limit_(limit), channel_(channel)
{
}

void CaptureExchange::start(TimePoint now)
{
    giveUpAt_ = now + limit_;
    send(now);
}

void CaptureExchange::send(TimePoint now)
{
    inFlight_ = channel_.send(unit_, wire::Command::Capture);
    // The last wait is cut short: with a repeat of 500 ms and a limit of 1200 ms, copies go out at
    // 0, 500 and 1000 ms, and the time-out at 1200 ms ends it.
    deadline_ = std::min(now + repeat_, giveUpAt_);
}

bool CaptureExchange::awaits(const StatusReply& reply) const
{
    return reply.type() == wire::code(wire::Command::Capture) && reply.targetId() == unit_;
}

void CaptureExchange::answer(const StatusReply& reply, TimePoint)
{
    lastReply_ = reply;
    if (reply.status() & wire::status::kLoaderMode) {
        captured_ = true;
        done_ = true;
    }
}

void CaptureExchange::timeOut(TimePoint now)
{
    if (now >= giveUpAt_) {
        done_ = true;
        return;
    }
    send(now);
}

} // namespace vel::ctl
