/*
 * Drives a single request and its answer without a network or a real clock. The fixture supplies
 * the channel, records what is sent as hex and holds the time, so each test calls start, answer
 * and timeOut itself and then looks at the outcome.
 */
#include <gtest/gtest.h>

#include <array>

#include "exchange/answer_exchange.h"
#include "exchange_fixture.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::AnswerExchange;
using vel::wire::Command;

class AnswerExchangeTest : public ::testing::Test, protected ExchangeFixture {};

TEST_F(AnswerExchangeTest, SetIpCarriesTheFourOctetsAndEndsOnItsAnswer)
{
    const std::array<std::uint8_t, 4> address{192, 168, 1, 20};
    AnswerExchange exchange({0x1A, 0x07}, Command::SetIpAddress, address, 1s, 0, channel);
    exchange.start(now);
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"5AA51A07000001C0A80114"}));

    EXPECT_FALSE(exchange.awaits(ReplyOf({.type = 9})));
    const auto reply = ReplyOf({.type = 1});
    ASSERT_TRUE(exchange.awaits(reply));
    exchange.answer(reply, now);
    EXPECT_TRUE(exchange.finished());
    EXPECT_TRUE(exchange.reply());
}

TEST_F(AnswerExchangeTest, ResendsAsOftenAsAllowedThenEndsWithoutAnswer)
{
    AnswerExchange exchange({0x1A, 0x07}, Command::EraseDevice, {}, 20s, 1, channel);
    exchange.start(now);
    advance(20s);
    exchange.timeOut(now);
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"5AA51A07000006", "5AA51A07000106"}));
    EXPECT_FALSE(exchange.finished());
    // The one retry is spent, so this call ends the exchange instead of sending a third request.
    exchange.timeOut(now);
    EXPECT_TRUE(exchange.finished());
    EXPECT_FALSE(exchange.reply());
}

} // namespace
