#include <gtest/gtest.h>

#include <set>

#include "exchange/locate_exchange.h"
#include "exchange/programming_stream.h"
#include "exchange/reply_gate.h"
#include "exchange_fixture.h"
#include "firmware/record_image.h"

namespace {

using namespace std::chrono_literals;
using vel::Ipv4Address;
using vel::ctl::Delivery;
using vel::ctl::ExchangeSet;
using vel::ctl::LocateExchange;
using vel::ctl::ProgrammingStream;
using vel::ctl::RecordImage;
using vel::ctl::ReplyGate;

constexpr vel::TargetId kUnitA{0x1A, 0x07};
constexpr vel::TargetId kUnitB{0x2B, 0x00};
constexpr Ipv4Address kGroup{230, 10, 10, 11};
constexpr Ipv4Address kHost{10, 0, 0, 5};
constexpr Ipv4Address kAddressA{10, 0, 0, 7};
constexpr Ipv4Address kAddressB{10, 0, 0, 8};
constexpr Ipv4Address kStranger{10, 0, 0, 99};

class ReplyGateTest : public ::testing::Test, protected ExchangeFixture {
protected:
    ReplyGate gate;
    RecordImage image{CountingBytes(72)};

    Delivery pass(ExchangeSet& set, const UnitReply& reply, const Ipv4Address& from, const Ipv4Address& to)
    {
        return gate.pass(set, ReplyOf(reply), from, to, now);
    }
    static UnitReply locateAnswer(std::uint16_t sequence, vel::TargetId id)
    {
        return {.sequence = sequence, .type = 0, .id = id};
    }
    static UnitReply acknowledgement(std::uint16_t sequence, vel::TargetId id)
    {
        return {.sequence = sequence, .type = 4, .id = id, .status = 0x4010};
    }
};

TEST_F(ReplyGateTest, SentToAHostOnlyThatHostAnswers)
{
    ProgrammingStream stream{kUnitA, image, {500ms, 4}, channel};
    ExchangeSet set({&stream});
    set.start(now);

    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kStranger, kHost), Delivery::ForeignSender);
    EXPECT_EQ(stream.acknowledged(), 0u);
    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kHost, kHost), Delivery::Answer);
    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kHost, kHost), Delivery::Unmatched);
    EXPECT_EQ(stream.acknowledged(), 1u);
}

TEST_F(ReplyGateTest, SentToAGroupEachUnitAnswersFromWhereItAnsweredTheLocate)
{
    LocateExchange locate{1s, {}, channel}; // number 0
    ExchangeSet locating({&locate});
    locating.start(now);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kAddressA, kGroup), Delivery::Answer);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitB), kAddressB, kGroup), Delivery::Answer);
    // Another host naming a unit already heard is refused; its own answers are not.
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kStranger, kGroup), Delivery::ForeignSender);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kAddressA, kGroup), Delivery::Answer);
    ASSERT_EQ(locate.units().size(), 2u);

    ProgrammingStream a{kUnitA, image, {500ms, 4}, channel}; // number 1
    ProgrammingStream b{kUnitB, image, {500ms, 4}, channel}; // number 2
    ExchangeSet programming({&a, &b});
    programming.start(now);
    const struct {
        UnitReply reply;
        Ipv4Address from;
        Delivery delivery;
    } cases[] = {
        {acknowledgement(1, kUnitA), kStranger, Delivery::ForeignSender},
        {acknowledgement(1, kUnitA), kAddressB, Delivery::ForeignSender},
        {acknowledgement(2, kUnitB), kAddressA, Delivery::ForeignSender},
        {acknowledgement(1, {0x3C, 0x00}), kStranger, Delivery::ForeignSender}, // a unit never located
        {acknowledgement(1, kUnitA), kAddressA, Delivery::Answer},
        {acknowledgement(2, kUnitB), kAddressB, Delivery::Answer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pass(programming, c.reply, c.from, kGroup), c.delivery) << c.reply.sequence;
    EXPECT_EQ(a.acknowledged(), 1u);
    EXPECT_EQ(b.acknowledged(), 1u);
}

TEST_F(ReplyGateTest, AnAddressAdmittedAlsoMayAnswer)
{
    ProgrammingStream stream{kUnitA, image, {500ms, 4}, channel};
    ExchangeSet set({&stream});
    set.start(now);
    gate.admitAlso(kAddressB);

    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kAddressB, kHost), Delivery::Answer);
    EXPECT_EQ(pass(set, acknowledgement(1, kUnitA), kStranger, kHost), Delivery::ForeignSender);
}

TEST(RequestNumbers, EachRunStartsAtARandomNumber)
{
    std::set<std::uint16_t> firsts;
    for (int run = 0; run < 16; ++run)
        firsts.insert(vel::ctl::RandomRequestNumber());
    // Sixteen draws of 65536 values are all alike once in 2^240.
    EXPECT_GT(firsts.size(), 1u);
}

} // namespace
