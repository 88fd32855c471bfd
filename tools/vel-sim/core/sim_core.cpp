/*
 * Turns one control datagram into state changes in the addressed units and into replies handed to
 * a sink. handle parses it and picks the units; for each, answer applies the command, builds the
 * reply in the shared buffer reply_ and passes it through the fault draws in deliver. All draws
 * come from one seeded generator, so adding or moving one changes what a seed replays. A reply
 * held for reordering outlives the call and is shared by all units.
 */
#include "core/sim_core.h"

#include "core/reply_layout.h"

#include <algorithm>

namespace vel::sim {
namespace {

using wire::Command;
namespace status = wire::status;

constexpr std::uint16_t kNoTarget = 0x0000;

bool answeredByEveryUnit(std::uint8_t command)
{
    return command == wire::code(Command::Locate) || command == wire::code(Command::Capture);
}

} // namespace

// The table has a slot for each 16-bit ID, so a lookup needs no bounds check; -1 means no such
// unit. If two specs share an ID, the later one gets the requests addressed to it.
SimCore::SimCore(const std::vector<UnitSpec>& units, const Behaviour& behaviour, const Faults& faults,
                 std::uint64_t seed, ImageObserver* observer)
    : indexById_(0x10000, -1), behaviour_(behaviour), faults_(faults), random_(seed), observer_(observer)
{
    units_.reserve(units.size());
    for (const UnitSpec& spec : units) {
        indexById_[spec.id] = static_cast<std::int32_t>(units_.size());
        units_.emplace_back(spec);
    }
}

void SimCore::handle(std::span<const std::uint8_t> datagram, const Arrival& arrival, ReplySink& sink)
{
    const std::optional<Request> request = parseRequest(datagram);
    if (!request)
        return;
    if (request->target == kNoTarget) {
        if (!answeredByEveryUnit(request->command) || units_.empty())
            return;
        // Garbage is drawn once per datagram, before the loop, not once per unit.
        sendGarbage(*request, arrival, sink);
        for (std::size_t index = 0; index < units_.size(); ++index)
            answer(index, *request, arrival, sink);
        return;
    }
    const std::int32_t index = indexById_[request->target];
    if (index < 0)
        return;
    sendGarbage(*request, arrival, sink);
    answer(static_cast<std::size_t>(index), *request, arrival, sink);
}

void SimCore::answer(std::size_t index, const Request& request, const Arrival& arrival, ReplySink& sink)
{
    const Answer answer = apply(index, request, arrival);
    // Read after apply, so the reply shows the new state: a SetIpAddress request is answered with
    // the address it has just set.
    const Unit& unit = units_[index];
    writeReply(
        {
            .sequence = request.sequence,
            .type = request.command,
            .id = unit.id,
            .ip = unit.ip,
            .status = answer.status,
            .dataSequence = unit.dataSequence,
        },
        reply_);
    reply_.to = arrival.source;
    reply_.delay = faults_.replyDelay + answer.delay;
    reply_.faults = answer.faults;
    deliver(request, sink);
}

SimCore::Answer SimCore::apply(std::size_t index, const Request& request, const Arrival& arrival)
{
    Unit& unit = units_[index];
    switch (static_cast<Command>(request.command)) {
    case Command::Locate:
        return {.status =
                    static_cast<std::uint16_t>(unit.status | (arrival.multicast ? status::kMulticastProcessed : 0))};
    case Command::SetIpAddress:
        std::copy(request.payload.begin(), request.payload.end(), unit.ip.begin());
        return {.status = unit.status};
    case Command::InvalidateProgramSpace: unit.status |= status::kUserCodeInvalid; return {.status = unit.status};
    case Command::Capture:
        // With capturesToEnterLoader = 3, the first two captures only count and the third sets
        // loader mode.
        if (++unit.captures >= behaviour_.capturesToEnterLoader)
            unit.status |= status::kLoaderMode;
        return {.status = unit.status};
    case Command::ProgramRecord: return program(index, request.payload);
    case Command::EraseDevice:
    case Command::EraseProgramMemory:
        clearImage(index);
        unit.status |= status::kUserCodeInvalid;
        return {.status = unit.status, .delay = behaviour_.eraseDelay};
    case Command::EraseDataMemory:
        return {.status = static_cast<std::uint16_t>(unit.status | status::kEepromUpdated),
                .delay = behaviour_.eraseDelay};
    case Command::Reset:
        // The unit restarts its user code, which is valid again once written.
        unit.status &= static_cast<std::uint16_t>(~status::kLoaderMode);
        if (!unit.image.empty())
            unit.status &= static_cast<std::uint16_t>(~status::kUserCodeInvalid);
        // Captures count afresh after a reset, and the next record is stored even if it equals the
        // last one.
        unit.captures = 0;
        unit.lastRecordAppended = false;
        return {.status = unit.status};
    }
    return {.status = unit.status}; // unreachable: parseRequest admits known commands only
}

SimCore::Answer SimCore::program(std::size_t index, std::span<const std::uint8_t> payload)
{
    Unit& unit = units_[index];
    if (!unit.inLoaderMode())
        return {.status = static_cast<std::uint16_t>(unit.status | status::kNotInLoaderMode)};

    const auto accepted = static_cast<std::uint16_t>(unit.status | status::kRecordFinished);
    // Only the record stored last is compared. Under Retransmission, A, B, A stores all three,
    // while A, A stores one and acknowledges both, the second time with dataSequence unchanged.
    const bool repeat = unit.lastRecordAppended && std::equal(payload.begin(), payload.end(), unit.lastRecord.begin());
    if (repeat && behaviour_.repeatRule == RepeatRule::Retransmission)
        return {.status = accepted};

    // Counted from 1: an image of two records makes this the third. An atRecord of 0 therefore
    // never matches.
    const std::size_t recordNumber = unit.image.size() / wire::kRecordSize + 1;
    if (faults_.recordError && !unit.recordErrorSent && recordNumber == faults_.recordError->atRecord) {
        unit.recordErrorSent = true;
        // After a refusal nothing counts as a repeat, so even a record equal to the last stored
        // one is taken as new. recordNumber has not moved on, and recordErrorSent is what lets the
        // resend through.
        unit.lastRecordAppended = false;
        return {.status = static_cast<std::uint16_t>(unit.status | faults_.recordError->status),
                .faults = fault_tag::kRecordError};
    }
    // A record is acknowledged only once it is kept.
    if (observer_ && !observer_->appended(index, payload)) {
        unit.lastRecordAppended = false;
        return {.status = static_cast<std::uint16_t>(unit.status | kRecordNotStoredBit),
                .faults = fault_tag::kNotStored};
    }

    // The observer, if there is one, has already kept the record. Memory follows only now, so a
    // refusal leaves the image untouched.
    unit.image.insert(unit.image.end(), payload.begin(), payload.end());
    std::copy(payload.begin(), payload.end(), unit.lastRecord.begin());
    unit.lastRecordAppended = true;
    ++unit.dataSequence;
    return {.status = accepted};
}

void SimCore::clearImage(std::size_t index)
{
    Unit& unit = units_[index];
    unit.image.clear();
    unit.dataSequence = 0;
    unit.lastRecordAppended = false;
    if (observer_)
        observer_->cleared(index);
}

// Applies the reply faults in a fixed order, so that a seed replays the same
// faults.
void SimCore::deliver(const Request& request, ReplySink& sink)
{
    const bool ack = request.command == wire::code(Command::ProgramRecord);
    // dropAcks is drawn only for a record's reply that survived dropReplies. A dropped reply makes
    // no further draws and does not release a held one.
    if (random_.chance(faults_.dropReplies) || (ack && random_.chance(faults_.dropAcks))) {
        sink.dropped(reply_);
        return;
    }
    // Sent, but not taken as the answer: a wrong number is out of sequence,
    // and a late reply stands for one that comes after the tool has given up
    // and repeated its request.
    if (random_.chance(faults_.wrongSequence)) {
        // The subtraction wraps: request 0 is answered as 65535.
        setReplySequence(reply_, static_cast<std::uint16_t>(request.sequence - 1));
        reply_.faults |= fault_tag::kWrongSequence;
    }
    if (random_.chance(faults_.lateReplies)) {
        reply_.delay += faults_.lateDelay;
        reply_.faults |= fault_tag::kLate;
    }
    // Drawn before the hold is decided, so the draw is used up even when the reply is then held; a
    // held reply is sent once, without a duplicate.
    const bool duplicate = random_.chance(faults_.duplicateReplies);

    if (!holding_ && random_.chance(faults_.reorderReplies)) {
        held_ = reply_;
        held_.faults |= fault_tag::kReordered;
        holding_ = true;
        return;
    }

    sink.send(reply_);
    if (duplicate) {
        reply_.faults |= fault_tag::kDuplicate;
        sink.send(reply_);
    }
    releaseHeld(reply_.delay, sink);
}

void SimCore::releaseHeld(std::chrono::microseconds after, ReplySink& sink)
{
    if (!holding_)
        return;
    holding_ = false;
    // The held reply's delay is raised to at least that of the reply just sent: held at 0 ms
    // behind one at 700 ms, it also gets 700 ms.
    held_.delay = std::max(held_.delay, after);
    sink.send(held_);
}

// Short, ordinary-sized and oversized datagrams of random bytes.  They never
// carry the request's number, so none of them can pass for its reply.
void SimCore::sendGarbage(const Request& request, const Arrival& arrival, ReplySink& sink)
{
    if (!random_.chance(faults_.garbage))
        return;
    constexpr std::size_t kShortest = 1;
    constexpr std::size_t kShortMax = wire::kHeaderLength - 1;
    switch (random_.between(0, 2)) {
    case 0: reply_.size = random_.between(kShortest, kShortMax); break;
    case 1: reply_.size = random_.between(wire::kHeaderLength, wire::kDatagramMax); break;
    default: reply_.size = random_.between(wire::kDatagramMax + 1, kMaxDatagram); break;
    }
    std::generate_n(reply_.bytes.begin(), reply_.size, [this] { return random_.byte(); });
    // Flipping the top bit always changes the number, 0x0001 becoming 0x8001. Datagrams too short
    // to hold both of its bytes are left as they are.
    if (reply_.size >= wire::kReplySequence + 2)
        setReplySequence(reply_, static_cast<std::uint16_t>(request.sequence ^ 0x8000));
    reply_.to = arrival.source;
    reply_.delay = faults_.replyDelay;
    reply_.faults = fault_tag::kGarbage;
    sink.send(reply_);
}

} // namespace vel::sim
