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
        return set.deliver(ReplyOf({.sequence = sequence, .type = 4, .id = unit, .status = 0x4010}), now);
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

} // namespace
