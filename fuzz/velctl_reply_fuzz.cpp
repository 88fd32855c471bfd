// velctl's reply handling: a locate, then programming streams for the units
// it found (and an erase for the first, when chosen), all over one request
// counter, fed forged, stray, repeated and
// reordered replies from any address, and time-outs in between.  Whatever
// arrives, a stream counts a record only on an acknowledgement from its
// unit's address carrying the number of that record's copy in flight, sends
// each record to its own unit, and completes only when every record was so
// acknowledged; an erase takes as its answer only its unit's reply to it.
//
// Input: a setup byte (bit 0: requests go to a group, else to one host;
// bits 1-2: resends; bit 3: the first unit is erased, not programmed), the
// first request number (2 bytes), then steps:
//   0-3  a reply: a sender byte (which address), a number byte (the number of
//        exchange n's copy in flight plus a small offset, or a word of its
//        own), a type byte (locate, record, erase, or the next byte), an ID byte (a unit's, or a word of its own), a
//        status word
//   4    the next deadline passes (all due exchanges time out)
//   5    a reply already delivered arrives again (next byte: how far back)
//   6    the locate ends (its wait passes) and the streams (and erase) start
//   7    time passes by the next byte, in milliseconds
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "exchange/answer_exchange.h"
#include "exchange/locate_exchange.h"
#include "exchange/programming_stream.h"
#include "exchange/reply_gate.h"
#include "firmware/record_image.h"
#include "fuzz_invariant.h"
#include "input_reader.h"
#include "protocol/reply_decision.h"

namespace {

using namespace std::chrono_literals;
using vel::Ipv4Address;
using vel::StatusReply;
using vel::TargetId;
using namespace vel::ctl;

constexpr Ipv4Address kGroup{230, 10, 10, 11};
constexpr Ipv4Address kHost{10, 0, 0, 5};
constexpr Ipv4Address kSenders[] = {{10, 0, 0, 5}, {10, 0, 0, 7}, {10, 0, 0, 8}, {10, 0, 0, 9}, {127, 0, 0, 1}};
constexpr TargetId kUnits[] = {{0x1A, 0x07}, {0x1A, 0x08}, {0x2B, 0x00}};

// Keeps each request sent, by its number.
class RequestLog : public vel::DatagramSender {
public:
    void SendBuffer(const std::uint8_t* data, std::size_t count) override
    {
        require(count >= vel::wire::kHeaderLength, "a request has its header");
        const std::uint16_t number = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
        if (last)
            require(number == static_cast<std::uint16_t>(*last + 1), "request numbers rise by one");
        last = number;
        sent[number].assign(data, data + count);
    }
    std::optional<std::uint16_t> last;
    std::map<std::uint16_t, std::vector<std::uint8_t>> sent;
};

struct Delivered {
    StatusReply reply;
    Ipv4Address sender;
};

class Harness {
public:
    Harness(std::uint8_t setup, std::uint16_t firstNumber)
        : destination_((setup & 1) ? kGroup : kHost), channel_(log_, firstNumber), resends_((setup >> 1) & 3),
          erase_(setup & 8), locate_(1s, {}, channel_), locating_({&locate_})
    {
        locating_.start(now_);
    }

    void step(InputReader& in)
    {
        switch (in.byte() % 8) {
        case 4: expire(nextDeadline()); break;
        case 5:
            if (!history_.empty()) {
                const Delivered earlier = history_[history_.size() - 1 - in.byte() % history_.size()];
                deliver(earlier.reply, earlier.sender);
            }
            break;
        case 6: startStreams(); break;
        case 7: expire(now_ + std::chrono::milliseconds(in.byte())); break;
        default: {
            const Ipv4Address& sender = kSenders[in.byte() % std::size(kSenders)];
            const StatusReply reply = forged(in);
            deliver(reply, sender);
            break;
        }
        }
    }

    void finish()
    {
        startStreams();
        for (int i = 0; i < 1000 && programming_ && programming_->nextDeadline(); ++i)
            expire(*programming_->nextDeadline());
    }

private:
    ExchangeSet& current() { return programming_ ? *programming_ : locating_; }

    TimePoint nextDeadline()
    {
        const auto next = current().nextDeadline();
        return next ? *next : now_;
    }

    // The number of exchange n's copy in flight: the locate's until the
    // others start.
    std::uint16_t inFlight(std::uint8_t n) const
    {
        std::vector<std::uint16_t> numbers;
        if (erasing_)
            numbers.push_back(erasing_->inFlight());
        for (const ProgrammingStream& stream : streams_)
            numbers.push_back(stream.inFlight());
        return numbers.empty() ? locate_.inFlight() : numbers[n % numbers.size()];
    }

    StatusReply forged(InputReader& in)
    {
        vel::DatagramBuffer bytes{};
        const std::uint8_t number = in.byte();
        std::uint16_t sequence = 0;
        if (number & 0x80) {
            sequence = in.word();
        } else {
            const std::uint16_t base = inFlight(number);
            sequence = static_cast<std::uint16_t>(base + ((number >> 2) & 7) - 3);
        }
        bytes[4] = static_cast<std::uint8_t>(sequence >> 8);
        bytes[5] = static_cast<std::uint8_t>(sequence);
        constexpr std::uint8_t kTypes[] = {0, 4, 6};
        const std::uint8_t type = in.byte() % 4;
        bytes[6] = type < 3 ? kTypes[type] : in.byte();
        const std::uint8_t id = in.byte();
        const TargetId unit = id & 0x80 ? TargetId{in.byte(), in.byte()} : kUnits[id % std::size(kUnits)];
        bytes[10] = unit[0];
        bytes[11] = unit[1];
        const std::uint16_t status = in.word();
        bytes[16] = static_cast<std::uint8_t>(status >> 8);
        bytes[17] = static_cast<std::uint8_t>(status);
        return StatusReply(bytes);
    }

    void startStreams()
    {
        if (programming_)
            return;
        std::vector<Exchange*> exchanges;
        for (const StatusReply& unit : locate_.units()) {
            if (erase_ && !erasing_) {
                erasedUnit_ = unit.targetId();
                erasing_.emplace(unit.targetId(), vel::wire::Command::EraseDevice, std::span<const std::uint8_t>{},
                                 500ms, resends_, channel_);
                exchanges.push_back(&*erasing_);
            } else if (streams_.size() < std::size(kUnits)) {
                streams_.emplace_back(unit.targetId(), image_, ProgrammingStream::Settings{500ms, resends_}, channel_);
            }
        }
        for (ProgrammingStream& stream : streams_)
            exchanges.push_back(&stream);
        programming_.emplace(std::move(exchanges));
        programming_->start(now_);
        checkRequests();
    }

    void expire(TimePoint until)
    {
        now_ = std::max(now_, until);
        const auto before = snapshot();
        const bool answeredBefore = erasing_ && erasing_->reply();
        current().expire(now_);
        require(!erasing_ || erasing_->reply().has_value() == answeredBefore, "a time-out answers no erase");
        const auto after = snapshot();
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            require(after[i].acknowledged == before[i].acknowledged, "a time-out acknowledges no record");
            require(streams_[i].outcome() != ProgrammingStream::Outcome::Complete ||
                        before[i].outcome == ProgrammingStream::Outcome::Complete,
                    "a time-out completes no run");
        }
        checkRequests();
    }

    void deliver(const StatusReply& reply, const Ipv4Address& sender)
    {
        history_.push_back({reply, sender});
        if (history_.size() > 16)
            history_.erase(history_.begin());
        const auto before = snapshot();
        const std::optional<std::uint16_t> eraseInFlight =
            erasing_ && !erasing_->finished() ? std::optional(erasing_->inFlight()) : std::nullopt;
        const std::size_t locatedBefore = locate_.units().size();
        const Delivery delivery = gate_.pass(current(), reply, sender, destination_, now_);

        const std::uint16_t id = static_cast<std::uint16_t>(reply.targetId()[0] << 8 | reply.targetId()[1]);
        const bool fromUnit =
            destination_ == kHost ? sender == kHost : addresses_.count(id) != 0 && addresses_.at(id) == sender;
        if (!programming_) {
            if (locate_.units().size() > locatedBefore) {
                require(delivery == Delivery::Answer && reply.type() == 0, "only a locate answer adds a unit");
                if (destination_ == kGroup)
                    addresses_.emplace(id, sender);
            }
            if (delivery == Delivery::Answer && destination_ == kGroup && addresses_.count(id))
                require(addresses_.at(id) == sender, "a located unit answers only from where it first answered");
            if (delivery == Delivery::Answer && destination_ == kHost)
                require(sender == kHost, "sent to a host, only the host answers");
            return;
        }
        if (eraseInFlight && erasing_->reply()) {
            require(delivery == Delivery::Answer && fromUnit, "an erase is answered only from its unit's address");
            require(reply.type() == 6 && reply.targetId() == erasedUnit_ && reply.sequence() == *eraseInFlight,
                    "an erase is answered only by its unit's reply to the request in flight");
        }
        const auto after = snapshot();
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            const ProgrammingStream& stream = streams_[i];
            const bool changed =
                after[i].acknowledged != before[i].acknowledged || after[i].outcome != before[i].outcome;
            if (!changed)
                continue;
            require(delivery == Delivery::Answer, "a stream moves only on an answer");
            require(fromUnit, "a stream moves only on a reply from its unit's address");
            require(reply.targetId() == stream.unit() && reply.type() == 4,
                    "a stream moves only on its unit's acknowledgement");
            require(reply.sequence() == before[i].inFlight, "a stream moves only on the number of its copy in flight");
            if (after[i].acknowledged != before[i].acknowledged) {
                require(after[i].acknowledged == before[i].acknowledged + 1, "one acknowledgement, one record");
                require(vel::JudgeAcknowledgement(reply.status()) == vel::AcknowledgeVerdict::Accepted,
                        "a record counts only when accepted");
            }
        }
        for (const ProgrammingStream& stream : streams_) {
            if (stream.outcome() == ProgrammingStream::Outcome::Complete)
                require(stream.acknowledged() == stream.total(), "complete only with every record acknowledged");
        }
        checkRequests();
    }

    // Each unfinished stream's copy in flight went to its unit with its record.
    void checkRequests()
    {
        for (const ProgrammingStream& stream : streams_) {
            if (stream.finished())
                continue;
            const auto& request = log_.sent.at(stream.inFlight());
            require(request.size() == vel::wire::kRecordRequestLength && request[6] == 4, "a record request");
            require(request[2] == stream.unit()[0] && request[3] == stream.unit()[1],
                    "each record goes to its stream's unit");
            const auto record = image_.record(stream.acknowledged());
            require(std::equal(record.begin(), record.end(), request.begin() + 7),
                    "the record in flight is the next one");
        }
    }

    struct StreamState {
        std::size_t acknowledged;
        ProgrammingStream::Outcome outcome;
        std::uint16_t inFlight;
    };
    std::vector<StreamState> snapshot() const
    {
        std::vector<StreamState> states;
        for (const ProgrammingStream& stream : streams_)
            states.push_back({stream.acknowledged(), stream.outcome(), stream.inFlight()});
        return states;
    }

    static std::vector<std::uint8_t> fileBytes()
    {
        std::vector<std::uint8_t> bytes(4 * 24 + 5);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return bytes;
    }

    Ipv4Address destination_;
    RequestLog log_;
    RequestChannel channel_;
    int resends_ = 0;
    bool erase_;
    TimePoint now_{};
    RecordImage image_{fileBytes()};
    LocateExchange locate_;
    ExchangeSet locating_;
    ReplyGate gate_;
    std::optional<AnswerExchange> erasing_;
    TargetId erasedUnit_{};
    std::vector<ProgrammingStream> streams_;
    std::optional<ExchangeSet> programming_;
    std::map<std::uint16_t, Ipv4Address> addresses_; // sent to a group: where each unit first answered
    std::vector<Delivered> history_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader in(data, size);
    const std::uint8_t setup = in.byte();
    Harness harness(setup, in.word());
    while (!in.empty())
        harness.step(in);
    harness.finish();
    return 0;
}
