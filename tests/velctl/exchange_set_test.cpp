#include <gtest/gtest.h>

#include "exchange/exchange_set.h"
#include "exchange/programming_stream.h"
#include "exchange_fixture.h"
#include "firmware/record_image.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::ExchangeSet;
using vel::ctl::ProgrammingStream;
using vel::ctl::RecordImage;

constexpr vel::TargetId kUnitA{0x1A, 0x07};
constexpr vel::TargetId kUnitB{0x2B, 0x00};

class ExchangeSetTest : public ::testing::Test, protected ExchangeFixture {
protected:
    RecordImage image{CountingBytes(72)};
    ProgrammingStream a{kUnitA, image, {500ms, 4}, channel};
    ProgrammingStream b{kUnitB, image, {300ms, 4}, channel};

    bool deliver(ExchangeSet& set, std::uint16_t sequence, vel::TargetId unit)
    {
        return set.deliver(ReplyOf({.sequence = sequence, .type = 4, .id = unit, .status = 0x4010}), now) ==
               vel::ctl::ExchangeDelivery::Answer;
    }
};

TEST_F(ExchangeSetTest, AcknowledgementOfAnEarlierCopyIsIgnored)
{
    ExchangeSet set({&a});
    set.start(now);
    advance(500ms);
    set.expire(now); // the record goes out again as number 1
    ASSERT_EQ(a.inFlight(), 1);

    EXPECT_FALSE(deliver(set, 0, kUnitA));
    EXPECT_EQ(a.acknowledged(), 0u);
    EXPECT_EQ(sender.sent.size(), 2u);

    EXPECT_TRUE(deliver(set, 1, kUnitA));
    EXPECT_EQ(a.acknowledged(), 1u);
    EXPECT_EQ(sender.sent.size(), 3u);
}

TEST_F(ExchangeSetTest, EachReplyReachesTheStreamThatSentItsNumber)
{
    ExchangeSet set({&a, &b}); // a sends number 0, b number 1
    set.start(now);

    EXPECT_TRUE(deliver(set, 1, kUnitB));
    EXPECT_EQ(b.acknowledged(), 1u);
    EXPECT_EQ(b.inFlight(), 2);
    EXPECT_EQ(a.acknowledged(), 0u);

    EXPECT_FALSE(deliver(set, 1, kUnitB)); // a duplicate
    EXPECT_FALSE(deliver(set, 0, kUnitB)); // a's number from another unit
    EXPECT_FALSE(deliver(set, 7, kUnitA)); // a number nobody sent
    EXPECT_TRUE(deliver(set, 0, kUnitA));
    EXPECT_EQ(a.acknowledged(), 1u);
    EXPECT_EQ(b.acknowledged(), 1u);
}

TEST_F(ExchangeSetTest, TimesOutOnlyWhatIsDueAndEndsWhenAllHaveFinished)
{
    ExchangeSet set({&a, &b});
    const auto started = now;
    set.start(now);
    EXPECT_EQ(set.nextDeadline(), started + 300ms);

    advance(300ms);
    set.expire(now);
    EXPECT_EQ(sender.sent.size(), 3u); // b's record again, a's still waiting
    EXPECT_EQ(set.nextDeadline(), started + 500ms);

    for (std::uint16_t number : {std::uint16_t(2), std::uint16_t(3), std::uint16_t(4)})
        deliver(set, number, kUnitB);
    EXPECT_TRUE(b.finished());
    for (int i = 0; i < 5; ++i)
        a.timeOut(now);
    EXPECT_TRUE(a.finished());
    EXPECT_FALSE(set.nextDeadline());
}

// Of two replies of a unit to one request, the second is harmless when it
// repeats the first and ends the unit's run when it differs.
TEST_F(ExchangeSetTest, ADifferingSecondReplyToOneRequestEndsTheUnitsRun)
{
    using vel::ctl::ExchangeDelivery;
    const struct {
        UnitReply second;
        ExchangeDelivery delivered;
    } cases[] = {
        {{.sequence = 0, .type = 4, .id = kUnitA, .status = 0x4010}, ExchangeDelivery::Unmatched}, // the same again
        {{.sequence = 0, .type = 4, .id = kUnitB, .status = 0x1000}, ExchangeDelivery::Unmatched}, // names another unit
        {{.sequence = 0, .type = 4, .id = kUnitA, .status = 0x1000}, ExchangeDelivery::Disagrees}, // another status
        {{.sequence = 0, .type = 3, .id = kUnitA, .status = 0x4010}, ExchangeDelivery::Disagrees}, // another type
        {{.sequence = 1, .type = 3, .id = kUnitA, .status = 0x4000},
         ExchangeDelivery::Disagrees}, // wrong type in flight
    };
    for (const auto& c : cases) {
        ProgrammingStream stream{kUnitA, image, {500ms, 4}, channel};
        ExchangeSet set({&stream});
        set.start(now);
        const std::uint16_t first = stream.inFlight();
        ASSERT_EQ(set.deliver(ReplyOf({.sequence = first, .type = 4, .id = kUnitA, .status = 0x4010}), now),
                  ExchangeDelivery::Answer);
        UnitReply second = c.second;
        second.sequence = static_cast<std::uint16_t>(first + c.second.sequence);
        EXPECT_EQ(set.deliver(ReplyOf(second), now), c.delivered) << second.status << " " << int(second.type);
        EXPECT_EQ(stream.finished(), c.delivered == ExchangeDelivery::Disagrees);
        if (c.delivered == ExchangeDelivery::Disagrees) {
            EXPECT_NE(stream.interference()->seen.find("a second source answers as the unit"), std::string::npos);
        }
    }
}

// After its last acknowledgement a run stays open for the settle time: a
// repeat of that acknowledgement or an earlier one is harmless, a differing
// reply to any of its requests still ends it; without one it is complete at
// the deadline.
TEST_F(ExchangeSetTest, ARunSettlesAfterItsLastAcknowledgement)
{
    using vel::ctl::ExchangeDelivery;
    for (const std::uint16_t late : {0x4010, 0x1000}) {
        ProgrammingStream stream{kUnitA, image, {500ms, 4, nullptr, 30ms}, channel};
        ExchangeSet set({&stream});
        set.start(now);
        const std::uint16_t first = stream.inFlight();
        for (int record = 0; record < 3; ++record)
            set.deliver(ReplyOf({.sequence = stream.inFlight(), .type = 4, .id = kUnitA, .status = 0x4010}), now);
        ASSERT_EQ(stream.acknowledged(), 3u);
        EXPECT_FALSE(stream.finished());
        EXPECT_EQ(stream.deadline(), now + 30ms);
        EXPECT_EQ(set.deliver(ReplyOf({.sequence = stream.inFlight(), .type = 4, .id = kUnitA, .status = 0x4010}), now),
                  ExchangeDelivery::Unmatched);
        EXPECT_FALSE(stream.finished());

        const ExchangeDelivery delivered =
            set.deliver(ReplyOf({.sequence = first, .type = 4, .id = kUnitA, .status = late}), now);
        EXPECT_EQ(delivered, late == 0x4010 ? ExchangeDelivery::Unmatched : ExchangeDelivery::Disagrees);
        advance(30ms);
        set.expire(now);
        EXPECT_TRUE(stream.finished());
        EXPECT_EQ(stream.interference().has_value(), late != 0x4010);
        if (late == 0x4010) {
            EXPECT_EQ(stream.outcome(), ProgrammingStream::Outcome::Complete);
        }
    }
}

// The settle counts from the run's first record: a run that has lasted that
// long is complete at its last acknowledgement, a shorter one stays open
// until then.
TEST_F(ExchangeSetTest, ARunSettlesUntilTheSettleTimeHasPassedSinceItsFirstRecord)
{
    for (const auto lasted : {10ms, 30ms, 45ms}) {
        ProgrammingStream stream{kUnitA, image, {500ms, 4, nullptr, 30ms}, channel};
        ExchangeSet set({&stream});
        const auto started = now;
        set.start(now);
        set.deliver(ReplyOf({.sequence = stream.inFlight(), .type = 4, .id = kUnitA, .status = 0x4010}), now);
        set.deliver(ReplyOf({.sequence = stream.inFlight(), .type = 4, .id = kUnitA, .status = 0x4010}), now);
        advance(lasted);
        set.deliver(ReplyOf({.sequence = stream.inFlight(), .type = 4, .id = kUnitA, .status = 0x4010}), now);
        ASSERT_EQ(stream.acknowledged(), 3u);
        EXPECT_EQ(stream.finished(), lasted >= 30ms) << lasted.count();
        if (!stream.finished()) {
            EXPECT_EQ(stream.deadline(), started + 30ms);
        }
        EXPECT_EQ(stream.elapsed(now), lasted);
    }
}

} // namespace
