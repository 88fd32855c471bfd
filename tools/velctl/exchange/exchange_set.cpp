#include "exchange/exchange_set.h"

#include <utility>

namespace vel::ctl {

ExchangeSet::ExchangeSet(std::vector<Exchange*> exchanges)
    : exchanges_(std::move(exchanges)), sender_(std::size_t{1} << 16, -1)
{
}

void ExchangeSet::track(std::size_t index)
{
    sender_[exchanges_[index]->inFlight()] = static_cast<std::int32_t>(index);
}

void ExchangeSet::start(TimePoint now)
{
    for (std::size_t i = 0; i < exchanges_.size(); ++i) {
        exchanges_[i]->start(now);
        track(i);
    }
}

bool ExchangeSet::deliver(const StatusReply& reply, TimePoint now)
{
    const std::int32_t index = sender_[reply.sequence()];
    if (index < 0)
        return false;
    Exchange& exchange = *exchanges_[static_cast<std::size_t>(index)];
    if (exchange.finished() || exchange.inFlight() != reply.sequence() || !exchange.awaits(reply))
        return false;
    exchange.answer(reply, now);
    track(static_cast<std::size_t>(index));
    return true;
}

void ExchangeSet::expire(TimePoint now)
{
    for (std::size_t i = 0; i < exchanges_.size(); ++i) {
        Exchange& exchange = *exchanges_[i];
        if (!exchange.finished() && exchange.deadline() <= now) {
            exchange.timeOut(now);
            track(i);
        }
    }
}

std::optional<TimePoint> ExchangeSet::nextDeadline() const
{
    std::optional<TimePoint> next;
    for (const Exchange* exchange : exchanges_) {
        if (!exchange->finished() && (!next || exchange->deadline() < *next))
            next = exchange->deadline();
    }
    return next;
}

} // namespace vel::ctl
