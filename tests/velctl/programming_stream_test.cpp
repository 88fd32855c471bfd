/*
 * Checks how a stream sends an image record by record, with one record in flight at a time. The
 * tests play the unit and the clock: start sends record 0, an acknowledgement sends the next
 * record or ends the run, and a timeout resends the same record until its resends are used up.
 * What was sent is read back from the fixture's sender as hex text, and the end of the run from
 * the stream's outcome.
 */
#include <gtest/gtest.h>

#include "exchange/programming_stream.h"
#include "exchange_fixture.h"
#include "firmware/record_image.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::ProgrammingStream;
using vel::ctl::RecordImage;
using Outcome = ProgrammingStream::Outcome;

constexpr const char* kRecord0 = "000102030405060708090A0B0C0D0E0F1011121314151617";
constexpr const char* kRecord1 = "18191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F";

class ProgrammingStreamTest : public ::testing::Test, protected ExchangeFixture {
protected:
    // Replaces image and stream, so one test can run several cases. The reference returned by an
    // earlier call must not be used after the next one.
    ProgrammingStream& streamOf(std::size_t bytes)
    {
        image_.emplace(CountingBytes(bytes));
        stream_.emplace(vel::TargetId{0x1A, 0x07}, *image_, ProgrammingStream::Settings{500ms, 4}, channel);
        return *stream_;
    }

    // The unit's acknowledgement of the record in flight.
    void acknowledge(std::uint16_t status)
    {
        // Must be given the number in flight now: each send, a resend included, takes a new one.
        stream_->answer(ReplyOf({.sequence = stream_->inFlight(), .type = 4, .status = status}), now);
    }

private:
    // Declared before the stream built from it, so that it is destroyed after it.
    std::optional<RecordImage> image_;
    std::optional<ProgrammingStream> stream_;
};

TEST_F(ProgrammingStreamTest, SendsEachRecordAfterTheLastIsAcknowledgedAndCompletes)
{
    ProgrammingStream& stream = streamOf(48);
    stream.start(now);
    ASSERT_EQ(sender.sent, (std::vector<std::string>{std::string("5AA51A07000004") + kRecord0}));
    EXPECT_EQ(stream.deadline(), now + 500ms);

    advance(3ms);
    acknowledge(0x4010);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1], std::string("5AA51A07000104") + kRecord1);
    // The 500 ms count from the send of this record, 3 ms after the first, not from the start of
    // the run.
    EXPECT_EQ(stream.deadline(), now + 500ms);

    acknowledge(0x4010);
    EXPECT_EQ(stream.outcome(), Outcome::Complete);
    EXPECT_EQ(stream.acknowledged(), 2u);
    EXPECT_EQ(stream.finalReply().status(), 0x4010);
    EXPECT_EQ(sender.sent.size(), 2u);
}

TEST_F(ProgrammingStreamTest, ResendsUnacknowledgedRecordFourTimesThenFails)
{
    ProgrammingStream& stream = streamOf(48);
    stream.start(now);
    for (int resend = 1; resend <= 4; ++resend) {
        advance(500ms);
        stream.timeOut(now);
        EXPECT_EQ(stream.deadline(), now + 500ms);
    }
    // The same record each time, under a new sequence number.
    EXPECT_EQ(sender.sent, (std::vector<std::string>{
                               std::string("5AA51A07000004") + kRecord0, std::string("5AA51A07000104") + kRecord0,
                               std::string("5AA51A07000204") + kRecord0, std::string("5AA51A07000304") + kRecord0,
                               std::string("5AA51A07000404") + kRecord0}));
    EXPECT_FALSE(stream.finished());

    advance(500ms);
    // The fifth timeout finds no resend left: one send and four resends make the five datagrams.
    stream.timeOut(now);
    EXPECT_EQ(stream.outcome(), Outcome::Timeout);
    EXPECT_EQ(sender.sent.size(), 5u);
}

TEST_F(ProgrammingStreamTest, AcknowledgementGivesTheNextRecordItsOwnFourResends)
{
    ProgrammingStream& stream = streamOf(48);
    stream.start(now);
    // Three of the four resends go to record 0. Were the count shared by the run, the second
    // timeout of record 1 would already end it; instead record 1 survives four and fails at the
    // fifth.
    for (int i = 0; i < 3; ++i)
        stream.timeOut(now);
    acknowledge(0x4010);
    for (int i = 0; i < 4; ++i)
        stream.timeOut(now);
    EXPECT_FALSE(stream.finished());
    stream.timeOut(now);
    EXPECT_EQ(stream.outcome(), Outcome::Timeout);
}

TEST_F(ProgrammingStreamTest, StatusOfTheAcknowledgementDecidesTheRun)
{
    const struct {
        std::uint16_t status;
        Outcome outcome;
    } cases[] = {
        {0x1000, Outcome::NotInLoaderMode},
        {0x1040, Outcome::NotInLoaderMode}, // tested before the record errors
        {0x0800, Outcome::RecordError},
        {0x0200, Outcome::RecordError},
        {0x0040, Outcome::RecordError},
        {0x0002, Outcome::RecordError},
        {0x4100, Outcome::Running}, // other bits, such as an unsupported record
                                    // type, let it go on
        {0x0000, Outcome::Running},
    };
    for (const auto& c : cases) {
        // The channel's numbers run on from case to case, so only the count of datagrams is
        // compared: two if record 1 followed, one if the run ended.
        sender.sent.clear();
        ProgrammingStream& stream = streamOf(48);
        stream.start(now);
        acknowledge(c.status);
        EXPECT_EQ(stream.outcome(), c.outcome) << std::hex << c.status;
        EXPECT_EQ(sender.sent.size(), c.outcome == Outcome::Running ? 2u : 1u) << std::hex << c.status;
    }
}

TEST_F(ProgrammingStreamTest, AwaitsOnlyProgramRepliesOfItsOwnUnit)
{
    ProgrammingStream& stream = streamOf(48);
    stream.start(now);
    // A reply built without an id is one of 1A07, the stream's unit.
    EXPECT_TRUE(stream.awaits(ReplyOf({.type = 4})));
    EXPECT_FALSE(stream.awaits(ReplyOf({.type = 3})));
    EXPECT_FALSE(stream.awaits(ReplyOf({.type = 4, .id = {0x1A, 0x08}})));
}

} // namespace
