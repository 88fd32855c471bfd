/*
 * Checks a request that is repeated at an interval until a reply shows the wanted status or an
 * overall limit runs out. The tests move the fixture's clock by hand and call timeOut at each
 * deadline.
 */
#include <gtest/gtest.h>

#include "exchange/capture_exchange.h"
#include "exchange_fixture.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::CaptureExchange;

class CaptureExchangeTest : public ::testing::Test, protected ExchangeFixture {
protected:
    // Built from the fixture's channel, which exists by then because base classes are constructed
    // before members.
    CaptureExchange capture{{0x1A, 0x07}, 500ms, 1200ms, channel};

    // Answers the latest request by taking its sequence number from inFlight.
    void answer(std::uint16_t status)
    {
        capture.answer(ReplyOf({.sequence = capture.inFlight(), .type = 3, .status = status}), now);
    }
};

TEST_F(CaptureExchangeTest, RepeatsEveryIntervalUntilTheUnitReportsLoaderMode)
{
    capture.start(now);
    answer(0x0000); // answered, but not in loader mode: the repeats go on
    EXPECT_FALSE(capture.finished());
    advance(500ms);
    capture.timeOut(now);
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"5AA51A07000003", "5AA51A07000103"}));

    answer(0x4000);
    EXPECT_TRUE(capture.finished());
    EXPECT_TRUE(capture.captured());
    EXPECT_EQ(capture.lastReply()->status(), 0x4000);
}

TEST_F(CaptureExchangeTest, GivesUpWhenTheLimitPasses)
{
    capture.start(now);
    advance(500ms);
    capture.timeOut(now);
    advance(500ms);
    capture.timeOut(now);
    // Requests went out at 0, 500 and 1000 ms; the 1200 ms limit leaves 200.
    EXPECT_EQ(capture.deadline(), now + 200ms); // the limit, not a full interval
    advance(200ms);
    capture.timeOut(now);
    EXPECT_TRUE(capture.finished());
    EXPECT_FALSE(capture.captured());
    EXPECT_EQ(sender.sent.size(), 3u);
}

} // namespace
