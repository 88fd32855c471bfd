/*
 * Checks how the gate judges a reply by its sender before the exchange set gets to act on it. For
 * a request sent to one host, that host is the expected sender; for one sent to a group, it is the
 * address from which the unit answered the locate. The gate therefore keeps state between
 * exchanges, and the group tests must run the locate before the programming. A reply that fits a
 * request but comes from elsewhere is a second source and ends the unit's run, while one that fits
 * no request is only ignored.
 */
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

// GoogleTest builds a new fixture for each test, so the gate starts with no addresses heard and
// the channel's numbers start at 0. The literal numbers in the tests depend on this and on the
// order in which exchanges are started.
class ReplyGateTest : public ::testing::Test, protected ExchangeFixture {
protected:
    ReplyGate gate;
    // Three records, so that a single acknowledgement never completes a stream, and a finished one
    // was ended by something else.
    RecordImage image{CountingBytes(72)};

    // `from` is the sender of the reply; `to` is where the request went, a host or the group,
    // which decides the address expected.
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

    // Numbers never sent, and units not addressed, are only ignored.
    EXPECT_EQ(pass(set, acknowledgement(9, kUnitA), kStranger, kHost), Delivery::ForeignSender);
    EXPECT_EQ(pass(set, acknowledgement(0, kUnitB), kStranger, kHost), Delivery::ForeignSender);
    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kHost, kHost), Delivery::Answer);
    // The first copy moved the stream on to record 1 under number 1, so number 0 is no longer
    // awaited. From the right host this is a mere duplicate and does no harm.
    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kHost, kHost), Delivery::Unmatched);
    EXPECT_EQ(stream.acknowledged(), 1u);
    EXPECT_FALSE(stream.finished());
}

// Another address with one of the unit's numbers, before or after the
// unit's own answer: a second source, and the unit's run ends.
TEST_F(ReplyGateTest, AReplyWithTheUnitsNumberFromAnotherAddressEndsItsRun)
{
    for (const bool unitFirst : {false, true}) {
        ProgrammingStream stream{kUnitA, image, {500ms, 4}, channel};
        ExchangeSet set({&stream});
        set.start(now);
        // Read from the stream because the channel is shared by both passes: the number is 0 in
        // the first and 1 in the second.
        const std::uint16_t number = stream.inFlight();
        if (unitFirst) {
            ASSERT_EQ(pass(set, acknowledgement(number, kUnitA), kHost, kHost), Delivery::Answer);
        }
        // With unitFirst the number is already answered and record 1 is in flight under the next
        // one. The stranger's reply must still count, so a check against the number in flight
        // alone would miss it.
        EXPECT_EQ(pass(set, acknowledgement(number, kUnitA), kStranger, kHost), Delivery::SecondSource);
        ASSERT_TRUE(stream.interference());
        EXPECT_EQ(stream.interference()->seen,
                  "ERROR - a reply of 1A07 to request " + std::to_string(number) +
                      " came from 10.0.0.99, not from 10.0.0.5: a second source answers as the unit");
        EXPECT_TRUE(stream.finished());
    }
}

TEST_F(ReplyGateTest, SentToAGroupEachUnitAnswersFromWhereItAnsweredTheLocate)
{
    LocateExchange locate{1s, {}, channel}; // number 0
    ExchangeSet locating({&locate});
    locating.start(now);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kAddressA, kGroup), Delivery::Answer);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitB), kAddressB, kGroup), Delivery::Answer);
    // The same unit from the same address again is still an answer, but adds no third unit.
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kAddressA, kGroup), Delivery::Answer);
    ASSERT_EQ(locate.units().size(), 2u);
    // Empty although the unit was heard: addresses are reported only for a unit heard from more
    // than one.
    EXPECT_TRUE(gate.sourcesOf(kUnitA).empty());

    ProgrammingStream a{kUnitA, image, {500ms, 4}, channel}; // number 1
    ProgrammingStream b{kUnitB, image, {500ms, 4}, channel}; // number 2
    ExchangeSet programming({&a, &b});
    programming.start(now);
    // The replies to be ignored come first, so that the two answers after them also show that
    // nothing was disturbed. A reply has to match in both number and unit: 2 is a valid number,
    // but not for a.
    const struct {
        UnitReply reply;
        Ipv4Address from;
        Delivery delivery;
    } cases[] = {
        {acknowledgement(7, kUnitA), kStranger, Delivery::ForeignSender},       // a number never sent
        {acknowledgement(2, kUnitA), kAddressB, Delivery::ForeignSender},       // b's number, naming a
        {acknowledgement(1, {0x3C, 0x00}), kStranger, Delivery::ForeignSender}, // a unit never located
        {acknowledgement(1, kUnitA), kAddressA, Delivery::Answer},
        {acknowledgement(2, kUnitB), kAddressB, Delivery::Answer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pass(programming, c.reply, c.from, kGroup), c.delivery) << c.reply.sequence;
    EXPECT_EQ(a.acknowledged(), 1u);
    EXPECT_EQ(b.acknowledged(), 1u);
}

// A unit that answers the locate from two addresses is ambiguous, and its
// addresses are kept in the order heard; a locate answer that is no answer
// to our request changes nothing.
TEST_F(ReplyGateTest, AUnitHeardFromTwoAddressesIsAmbiguous)
{
    LocateExchange locate{1s, {}, channel}; // number 0
    ExchangeSet locating({&locate});
    locating.start(now);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kAddressA, kGroup), Delivery::Answer);
    EXPECT_EQ(pass(locating, locateAnswer(5, kUnitA), kStranger, kGroup), Delivery::ForeignSender);
    // The stranger's reply carried number 5, which was never sent, so its address was not noted.
    EXPECT_TRUE(gate.sourcesOf(kUnitA).empty());
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kStranger, kGroup), Delivery::SecondSource);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kAddressB, kGroup), Delivery::SecondSource);
    EXPECT_EQ(pass(locating, locateAnswer(0, kUnitA), kStranger, kGroup), Delivery::SecondSource);
    // The stranger answered twice but is listed once, at the place where it was first heard.
    EXPECT_EQ(gate.sourcesOf(kUnitA), (std::vector<Ipv4Address>{kAddressA, kStranger, kAddressB}));

    // During the unit's run, another address with its number ends it.
    ProgrammingStream a{kUnitA, image, {500ms, 4}, channel}; // number 1
    ExchangeSet programming({&a});
    programming.start(now);
    EXPECT_EQ(pass(programming, acknowledgement(1, kUnitA), kAddressB, kGroup), Delivery::SecondSource);
    ASSERT_TRUE(a.interference());
    EXPECT_NE(a.interference()->seen.find("came from 10.0.0.8, not from 10.0.0.7"), std::string::npos);
}

TEST_F(ReplyGateTest, AnAddressAdmittedAlsoMayAnswer)
{
    ProgrammingStream stream{kUnitA, image, {500ms, 4}, channel};
    ExchangeSet set({&stream});
    set.start(now);
    // Adds to the expected host and does not open the gate to others: B's answer moves the stream
    // on to number 1, and the stranger's reply with that number is still a second source.
    gate.admitAlso(kAddressB);

    EXPECT_EQ(pass(set, acknowledgement(0, kUnitA), kAddressB, kHost), Delivery::Answer);
    EXPECT_EQ(pass(set, acknowledgement(1, kUnitA), kStranger, kHost), Delivery::SecondSource);
}

TEST(RequestNumbers, EachRunStartsAtARandomNumber)
{
    // A set keeps equal draws once, so a size above 1 means that at least two runs differed.
    std::set<std::uint16_t> firsts;
    for (int run = 0; run < 16; ++run)
        firsts.insert(vel::ctl::RandomRequestNumber());
    // Sixteen draws of 65536 values are all alike once in 2^240.
    EXPECT_GT(firsts.size(), 1u);
}

} // namespace
