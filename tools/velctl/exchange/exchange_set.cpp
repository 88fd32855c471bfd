#include "exchange/exchange_set.h"

#include <utility>

#include "protocol/wire.h"

namespace vel::ctl {
namespace {

constexpr std::uint32_t kTaken = 1u << 24;

std::uint32_t signatureOf(const StatusReply& reply)
{
    return kTaken | std::uint32_t{reply.type()} << 16 | reply.status();
}

StatusReply replyOf(std::uint32_t signature, const StatusReply& like)
{
    DatagramBuffer bytes = like.bytes();
    bytes[wire::kReplyType] = static_cast<std::uint8_t>(signature >> 16);
    bytes[wire::kReplyStatusHigh] = static_cast<std::uint8_t>(signature >> 8);
    bytes[wire::kReplyStatusLow] = static_cast<std::uint8_t>(signature);
    return StatusReply(bytes);
}

} // namespace

ExchangeSet::ExchangeSet(std::vector<Exchange*> exchanges)
    : exchanges_(std::move(exchanges)), sender_(std::size_t{1} << 16, -1), taken_(std::size_t{1} << 16, 0),
      deadlines_(exchanges_.size())
{
}

void ExchangeSet::track(std::size_t index)
{
    const std::uint16_t sequence = exchanges_[index]->inFlight();
    sender_[sequence] = static_cast<std::int32_t>(index);
    taken_[sequence] = 0;
    if (exchanges_[index]->finished())
        deadlines_.cancel(index);
    else
        deadlines_.schedule(index, exchanges_[index]->deadline());
}

std::optional<std::size_t> ExchangeSet::earliest()
{
    while (const auto index = deadlines_.earliest()) {
        const Exchange& exchange = *exchanges_[*index];
        if (exchange.finished())
            deadlines_.cancel(*index);
        else if (exchange.deadline() != deadlines_.deadlineOf(*index))
            deadlines_.schedule(*index, exchange.deadline());
        else
            return index;
    }
    return std::nullopt;
}

void ExchangeSet::start(TimePoint now)
{
    for (std::size_t i = 0; i < exchanges_.size(); ++i) {
        exchanges_[i]->start(now);
        track(i);
    }
}

Exchange* ExchangeSet::sentTo(std::uint16_t sequence) const
{
    const std::int32_t index = sender_[sequence];
    if (index < 0)
        return nullptr;
    Exchange* exchange = exchanges_[static_cast<std::size_t>(index)];
    return exchange->unit() == kNoTarget ? nullptr : exchange;
}

ExchangeDelivery ExchangeSet::deliver(const StatusReply& reply, TimePoint now)
{
    const std::uint16_t sequence = reply.sequence();
    const std::int32_t index = sender_[sequence];
    if (index < 0)
        return ExchangeDelivery::Unmatched;
    Exchange& exchange = *exchanges_[static_cast<std::size_t>(index)];
    const bool inFlight = !exchange.finished() && exchange.inFlight() == sequence;
    if (inFlight && exchange.awaits(reply)) {
        exchange.answer(reply, now);
        track(static_cast<std::size_t>(index));
        // The number stays taken until a later request reuses it; an exchange
        // that sends nothing new (a run settling after its last
        // acknowledgement) keeps it in flight, taken, so that the same reply
        // again is a duplicate, not an unasked one.
        taken_[sequence] = signatureOf(reply);
        return ExchangeDelivery::Answer;
    }
    if (exchange.finished() || exchange.unit() == kNoTarget || reply.targetId() != exchange.unit())
        return ExchangeDelivery::Unmatched;
    const std::uint32_t taken = taken_[sequence];
    if (taken == signatureOf(reply) || (taken == 0 && !inFlight))
        return ExchangeDelivery::Unmatched;
    // A reply of the unit to its request in flight, of another type than the
    // request's; or a second reply to an answered request that differs.
    exchange.interfere(taken == 0 ? UnaskedReplyType(reply) : DisagreeingReplies(replyOf(taken, reply), reply), now);
    return ExchangeDelivery::Disagrees;
}

void ExchangeSet::interfere(TargetId unit, const Interference& seen, TimePoint now)
{
    for (Exchange* exchange : exchanges_) {
        const TargetId talksTo = exchange->unit();
        if (talksTo != kNoTarget && (unit == kNoTarget || talksTo == unit) && !exchange->finished())
            exchange->interfere(seen, now);
    }
}

void ExchangeSet::expire(TimePoint now)
{
    while (const auto index = earliest()) {
        Exchange& exchange = *exchanges_[*index];
        if (exchange.deadline() > now)
            return;
        exchange.timeOut(now);
        track(*index);
        // An exchange times out once a call, even when its next deadline
        // has come as well (a time-out of zero).
        if (!exchange.finished() && exchange.deadline() <= now)
            return;
    }
}

std::optional<TimePoint> ExchangeSet::nextDeadline()
{
    const auto index = earliest();
    return index ? std::optional(exchanges_[*index]->deadline()) : std::nullopt;
}

} // namespace vel::ctl
