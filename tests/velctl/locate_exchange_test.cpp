/*
 * Drives a locate through an exchange set on a clock that the test moves by hand: each expiry
 * sends the next request or ends the wait, and replies are delivered in between.
 */
#include <gtest/gtest.h>

#include "exchange/exchange_set.h"
#include "exchange/locate_exchange.h"
#include "exchange_fixture.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::LocateExchange;

TEST(LocateExchange, AsksThreeTimesWithinTheWaitAndListsEachUnitOnce)
{
    ExchangeFixture fixture;
    // The wait is split evenly, 900 ms / 3 = 300 ms: requests go at 0, 300 and 600 ms, and the
    // expiry at 900 ms finishes.
    LocateExchange locate(900ms, {}, fixture.channel);
    vel::ctl::ExchangeSet set({&locate});
    set.start(fixture.now);
    // Reads the number in flight at each call, as every request has its own.
    const auto answer = [&](std::uint8_t low) {
        return set.deliver(ReplyOf({.sequence = locate.inFlight(), .type = 0, .id = {0x1A, low}}), fixture.now) ==
               vel::ctl::ExchangeDelivery::Answer;
    };
    EXPECT_TRUE(answer(0x07));
    fixture.advance(300ms);
    set.expire(fixture.now);
    EXPECT_TRUE(answer(0x08));
    EXPECT_TRUE(answer(0x07));
    fixture.advance(300ms);
    set.expire(fixture.now);
    EXPECT_FALSE(locate.finished());
    fixture.advance(300ms);
    set.expire(fixture.now);

    EXPECT_TRUE(locate.finished());
    EXPECT_EQ(fixture.sender.sent, (std::vector<std::string>{"5AA50000000000", "5AA50000000100", "5AA50000000200"}));
    ASSERT_EQ(locate.units().size(), 2u);
    EXPECT_EQ(locate.units()[0].targetId(), (vel::TargetId{0x1A, 0x07}));
    EXPECT_EQ(locate.units()[1].targetId(), (vel::TargetId{0x1A, 0x08}));
}

} // namespace
