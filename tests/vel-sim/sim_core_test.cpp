/*
 * Runs the simulator's core without sockets or waiting: a request is built as hex, handed to the
 * core with a source and an arrival time, and the replies are collected by a recorder. Delays are
 * therefore checked as values on the replies. The tests cover the reply bytes, loader mode,
 * erasing, requests that get no answer, injected faults, repeated records and failed storage. A
 * core keeps its units' state from one request to the next, so the order of requests within a test
 * matters.
 */
#include "core/sim_core.h"

#include "core/image_files.h"

#include "hex_text.h"
#include "recording_reply_sink.h"
#include "temporary_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vel::sim {
namespace {

using namespace std::chrono_literals;
using test::Recorder;
using vel::test::bytesOf;
using vel::test::golden;
using vel::test::hexOf;

constexpr UnitSpec kUnit1A07{.id = 0x1A07, .ip = {192, 168, 1, 20}, .status = 0x0000};
constexpr Endpoint kTool{.address = 0x7F000001, .port = 40000};
// A fixed arrival time: the tests pass in the time instead of reading a clock, so results do not
// depend on how fast they run.
const Clock::time_point kStart{};

// 48 hex digits, so 24 bytes, the one length a record may have. The second record differs in its
// content, so the two can be told apart in an image.
constexpr std::string_view kRecordA = "000102030405060708090A0B0C0D0E0F1011121314151617";
constexpr std::string_view kRecordB = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7";

// A control PDU as hex: marker, target, sequence, command, payload.
std::string requestHex(std::string_view target, std::uint16_t sequence, std::uint8_t command,
                       std::string_view payload = "")
{
    // Sequence and command take six digits and the closing null: sequence 0x0102 with command 4
    // gives "010204".
    char header[16];
    std::snprintf(header, sizeof header, "%04X%02X", sequence, command);
    return "5AA5" + std::string(target) + header + std::string(payload);
}

std::vector<Reply> repliesTo(SimCore& core, const std::string& hex, Clock::time_point at = kStart,
                             bool multicast = false)
{
    // A new recorder for each call, so the result holds only what this request brought out.
    Recorder recorder;
    const std::vector<std::uint8_t> datagram = bytesOf(hex);
    core.handle(datagram, {.source = kTool, .multicast = multicast, .at = at}, recorder);
    return recorder.sent;
}

std::uint16_t statusOf(const Reply& reply)
{
    // The status lies at bytes 16 and 17, high byte first, after marker 2, length 2, sequence 2,
    // type 1, version 3, ID 2 and IP 4.
    return static_cast<std::uint16_t>(reply.bytes[16] << 8 | reply.bytes[17]);
}

// The status of the only reply to one request, or -1 when there was not exactly one.
int answer(SimCore& core, const std::string& hex, Clock::time_point at = kStart)
{
    const std::vector<Reply> replies = repliesTo(core, hex, at);
    // No 16-bit status equals -1, so a missing or extra reply fails the caller's comparison
    // instead of passing unseen.
    return replies.size() == 1 ? statusOf(replies.front()) : -1;
}

// Looks at the first unit only, which is enough where a test has a single unit.
std::string imageOf(const SimCore& core) { return hexOf(core.units().front().image); }

struct GoldenCase {
    const char* name;
    std::uint16_t unitStatus;
    std::string request;
    bool multicast;
    const char* reply;
};

TEST(SimCore, WritesRepliesByTheReplyTable)
{
    // Bytes: marker 5AA5, length 0014, sequence, type, version 010203, ID,
    // IP, status, data PDU sequence number, reserved 00.
    const GoldenCase cases[] = {
        {"locate by multicast", 0x0000, requestHex("0000", 5, 0), true,
         "5AA5 0014 0005 00 010203 1A07 C0A80114 0400 00 00"},
        {"locate by unicast", 0x0000, requestHex("0000", 5, 0), false,
         "5AA5 0014 0005 00 010203 1A07 C0A80114 0000 00 00"},
        {"record in loader mode", 0x4000, requestHex("1A07", 0x0102, 4, kRecordA), false,
         "5AA5 0014 0102 04 010203 1A07 C0A80114 4010 01 00"},
        {"record outside loader mode", 0x0000, requestHex("1A07", 0x0102, 4, kRecordA), false,
         "5AA5 0014 0102 04 010203 1A07 C0A80114 1000 00 00"},
        {"set IP answers from the new address", 0x0000, requestHex("1A07", 0xFFFF, 1, "0A000009"), false,
         "5AA5 0014 FFFF 01 010203 1A07 0A000009 0000 00 00"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        UnitSpec unit = kUnit1A07;
        unit.status = c.unitStatus;
        // A new core for each case, since a record or a set IP would change what the next case
        // sees. The status bits add up: loader mode 0x4000 with a stored record 0x0010 answers
        // 0x4010, and a locate by multicast adds 0x0400.
        SimCore core({unit}, {}, {}, 1);
        const std::vector<Reply> replies = repliesTo(core, c.request, kStart, c.multicast);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(hexOf(replies[0].datagram()), golden(c.reply));
        EXPECT_EQ(replies[0].to, kTool);
        EXPECT_EQ(replies[0].delay, 0us);
    }
}

TEST(SimCore, TakesRecordsOnlyInLoaderModeWhichCaptureEntersAndResetLeaves)
{
    SimCore core({kUnit1A07}, {.capturesToEnterLoader = 2}, {}, 1);

    // Refused with 0x1000, and nothing may reach the image.
    EXPECT_EQ(answer(core, requestHex("1A07", 1, 4, kRecordA)), 0x1000);
    EXPECT_EQ(imageOf(core), "");

    // With two captures required, the first still answers 0x0000 and the second turns on 0x4000.
    EXPECT_EQ(answer(core, requestHex("1A07", 2, 3)), 0x0000);
    EXPECT_EQ(answer(core, requestHex("1A07", 3, 3)), 0x4000);

    EXPECT_EQ(answer(core, requestHex("1A07", 4, 4, kRecordA)), 0x4010);
    EXPECT_EQ(answer(core, requestHex("1A07", 5, 4, kRecordB)), 0x4010);
    EXPECT_EQ(imageOf(core), golden(kRecordA) + golden(kRecordB));
    // Counts the records stored, so the one refused earlier is not in it.
    EXPECT_EQ(core.units().front().dataSequence, 2);

    // Command 9 is reset: it leaves loader mode, so the next record is refused again, but the
    // image written before it stays.
    EXPECT_EQ(answer(core, requestHex("1A07", 6, 9)), 0x0000);
    EXPECT_EQ(answer(core, requestHex("1A07", 7, 4, kRecordA)), 0x1000);
    EXPECT_EQ(imageOf(core), golden(kRecordA) + golden(kRecordB));
}

TEST(SimCore, AnswersErasesAfterTheirDelayWithTheUnitsNewStatus)
{
    UnitSpec unit = kUnit1A07;
    unit.status = 0x4000;
    SimCore core({unit}, {.eraseDelay = 250ms}, {.replyDelay = 1ms}, 1);
    // Stores a record first, so that the erase has an image and a count to clear.
    repliesTo(core, requestHex("1A07", 1, 4, kRecordA));

    const std::vector<Reply> erased = repliesTo(core, requestHex("1A07", 2, 7));
    ASSERT_EQ(erased.size(), 1u);
    // Loader mode 0x4000 and the invalid mark 0x2000 together.
    EXPECT_EQ(statusOf(erased[0]), 0x6000); // user code space invalid
    // The erase time and the general reply delay add up: 250 ms + 1 ms.
    EXPECT_EQ(erased[0].delay, 251ms);
    EXPECT_EQ(imageOf(core), "");
    EXPECT_EQ(core.units().front().dataSequence, 0);

    EXPECT_EQ(answer(core, requestHex("1A07", 3, 8)), 0x6004); // EEPROM updated
    // Nothing was written since, so the user code stays invalid after reset.
    EXPECT_EQ(answer(core, requestHex("1A07", 4, 9)), 0x2000);
}

TEST(SimCore, IgnoresMalformedAndUnaddressedRequests)
{
    // The shortest request is seven bytes: marker 2, target 2, sequence 2, command 1. The first
    // entry has six. The others are long enough to be read and fail on marker, payload length,
    // command or target.
    const std::string ignored[] = {
        "5AA500000001",                               // too short
        "A55A0000000100",                             // marker reversed
        "5AA5000000010000",                           // locate with a payload byte
        requestHex("1A07", 1, 4, kRecordA.substr(2)), // record of 23 bytes
        requestHex("1A07", 1, 1),                     // set IP without its address
        requestHex("1A07", 1, 5),                     // no command 5
        requestHex("1A07", 1, 10),                    // nor 10
        requestHex("1A08", 1, 0),                     // no such unit
        requestHex("0000", 1, 9),                     // reset needs an addressed unit
    };
    SimCore core({kUnit1A07}, {}, {}, 1);
    for (const std::string& request : ignored) {
        SCOPED_TRACE(request);
        // These requests get silence, not an error reply.
        EXPECT_TRUE(repliesTo(core, request).empty());
    }
}

TEST(SimCore, EveryUnitAnswersLocateAndCaptureToNoParticularUnit)
{
    const UnitSpec second{.id = 0x3000, .ip = {10, 0, 0, 2}, .status = 0};
    SimCore core({kUnit1A07, second}, {}, {}, 1);

    // 0 is locate and 3 is capture. Sent to target 0000, each brings one reply per unit, in the
    // order the units were given.
    for (const std::uint8_t command : {0, 3}) {
        const std::vector<Reply> replies = repliesTo(core, requestHex("0000", 1, command));
        ASSERT_EQ(replies.size(), 2u);
        // The unit ID lies at bytes 10 and 11 of a reply.
        EXPECT_EQ(hexOf(std::span(replies[0].bytes).subspan(10, 2)), "1A07");
        EXPECT_EQ(hexOf(std::span(replies[1].bytes).subspan(10, 2)), "3000");
    }
    const std::vector<Reply> addressed = repliesTo(core, requestHex("3000", 2, 0));
    ASSERT_EQ(addressed.size(), 1u);
    EXPECT_EQ(hexOf(std::span(addressed[0].bytes).subspan(10, 2)), "3000");
}

TEST(SimCore, RecordErrorAtRecordKIsAnsweredOnceWithoutAppending)
{
    UnitSpec unit = kUnit1A07;
    unit.status = 0x4000;
    SimCore core({unit}, {}, {.recordError = RecordError{.status = 0x0040, .atRecord = 2}}, 1);

    EXPECT_EQ(answer(core, requestHex("1A07", 1, 4, kRecordA)), 0x4010);
    const std::vector<Reply> failed = repliesTo(core, requestHex("1A07", 2, 4, kRecordB));
    ASSERT_EQ(failed.size(), 1u);
    // Loader mode 0x4000 with the injected error 0x0040; the stored bit 0x0010 must be missing.
    EXPECT_EQ(statusOf(failed[0]), 0x4040);
    EXPECT_EQ(failed[0].faults, fault_tag::kRecordError);
    EXPECT_EQ(imageOf(core), golden(kRecordA));

    // The operator starts again: the same record is now taken.
    EXPECT_EQ(answer(core, requestHex("1A07", 3, 4, kRecordB)), 0x4010);
    EXPECT_EQ(imageOf(core), golden(kRecordA) + golden(kRecordB));
}

// Which of 200 locate replies were sent (1) or dropped (0).
std::string dropPattern(std::uint64_t seed)
{
    SimCore core({kUnit1A07}, {}, {.dropReplies = 0.5}, seed);
    std::string pattern;
    for (std::uint16_t sequence = 0; sequence < 200; ++sequence)
        pattern += repliesTo(core, requestHex("0000", sequence, 0)).empty() ? '0' : '1';
    return pattern;
}

TEST(SimCore, SeedReplaysTheSameDrops)
{
    // The same seed has to give the same pattern from a new core, so a run with random faults can
    // be repeated.
    const std::string first = dropPattern(7);
    EXPECT_EQ(dropPattern(7), first);
    EXPECT_NE(dropPattern(8), first);
    const auto sent = std::count(first.begin(), first.end(), '1');
    // Half of 200 is 100 with a standard deviation of about 7, so the limits are more than five
    // deviations away and catch only a drop rate that is clearly wrong.
    EXPECT_GT(sent, 60);
    EXPECT_LT(sent, 140);
}

struct RepeatCase {
    const char* name;
    RepeatRule rule;
    Faults faults;
    Clock::duration repeatAfter; // when the same record comes again
    // Also the expected data sequence number, since that counts stored records.
    std::size_t recordsInImage;
};

// Nothing in a request tells a resend from a file that repeats a record, so
// one rule holds whatever caused the repeat.
TEST(SimCore, RecordIdenticalToTheOneStoredJustBeforeFollowsTheRepeatRule)
{
    constexpr auto kKeep = RepeatRule::Retransmission;
    constexpr auto kStore = RepeatRule::Store;
    const RepeatCase cases[] = {
        {"no fault, repeated at once", kKeep, {}, 10ms, 1},
        {"acknowledgement dropped", kKeep, {.dropAcks = 1}, 500ms, 1},
        {"acknowledgement delivered by a slow network", kKeep, {.replyDelay = 600ms}, 700ms, 1},
        {"acknowledgement held back", kKeep, {.reorderReplies = 1}, 500ms, 1},
        {"store: no fault", kStore, {}, 10ms, 2},
        {"store: acknowledgement dropped", kStore, {.dropAcks = 1}, 500ms, 2},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        UnitSpec unit = kUnit1A07;
        unit.status = 0x4000;
        SimCore core({unit}, {.repeatRule = c.rule}, c.faults, 1);
        repliesTo(core, requestHex("1A07", 1, 4, kRecordA), kStart);
        // The repeat carries a new sequence number, 2 after 1, so only its content marks it as the
        // same record.
        const std::vector<Reply> again = repliesTo(core, requestHex("1A07", 2, 4, kRecordA), kStart + c.repeatAfter);
        EXPECT_EQ(core.units().front().image.size(), c.recordsInImage * wire::kRecordSize);
        EXPECT_EQ(core.units().front().dataSequence, c.recordsInImage);
        // Where replies are dropped or held back, the repeat need not bring exactly one, so only
        // the image and the count are checked.
        if (c.faults.dropAcks == 0 && c.faults.reorderReplies == 0) {
            ASSERT_EQ(again.size(), 1u);
            // Acknowledged as stored under either rule; a tool that resends sees a normal answer.
            EXPECT_EQ(statusOf(again[0]), 0x4010);
        }
    }
}

TEST(SimCore, RepeatRuleComparesWithTheRecordStoredJustBefore)
{
    UnitSpec unit = kUnit1A07;
    unit.status = 0x4000;
    SimCore core({unit}, {}, {}, 1);
    // All four requests share sequence number 1, so the content alone decides. The third record,
    // A, follows B and is stored; the fourth follows an equal A and is not, which leaves A, B, A.
    for (std::string_view record : {kRecordA, kRecordB, kRecordA, kRecordA})
        repliesTo(core, requestHex("1A07", 1, 4, record));
    EXPECT_EQ(imageOf(core), golden(kRecordA) + golden(kRecordB) + golden(kRecordA));
}

// An image folder that cannot hold the file: a path below a regular file.
class UnwritableImageDir : public ::testing::Test {
protected:
    // Opening the stream creates an empty regular file. A path below it cannot be opened by any
    // user, whereas a folder closed by permissions would still let root write.
    void SetUp() override { std::ofstream{file_}; }
    std::string dir() const { return file_.string(); }

private:
    TemporaryDirectory temporary_{"vel-sim-not-a-dir"};
    // Built from the temporary folder, so it must be declared after it.
    const std::filesystem::path file_ = temporary_ / "file";
};

TEST_F(UnwritableImageDir, RecordThatCannotBeStoredIsAnsweredWithARecordErrorNotAcknowledged)
{
    UnitSpec unit = kUnit1A07;
    unit.status = 0x4000;
    ImageFiles images(dir(), {unit});
    // The core is given a pointer to the image files, so they are declared first and outlive it.
    SimCore core({unit}, {}, {}, 1, &images);

    ::testing::internal::CaptureStderr();
    const std::vector<Reply> replies = repliesTo(core, requestHex("1A07", 1, 4, kRecordA));
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(replies.size(), 1u);
    // Loader mode with record error 0x0040 and without 0x0010, so the tool does not take the
    // record as stored.
    EXPECT_EQ(statusOf(replies[0]), 0x4040);
    EXPECT_EQ(replies[0].faults, fault_tag::kNotStored);
    // The image in memory must not run ahead of the file: a failed write leaves both it and the
    // count unchanged.
    EXPECT_TRUE(core.units().front().image.empty());
    EXPECT_EQ(core.units().front().dataSequence, 0);
    // Two messages are expected: one naming the file that could not be opened, one saying how the
    // unit answered.
    EXPECT_NE(stderrText.find("cannot open " + dir() + "/1A07.bin"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("unit 1A07: record not stored (no image file): answered with a record error"),
              std::string::npos)
        << stderrText;
}

TEST(SimCore, GarbageComesInEverySizeAndNeverCarriesTheRequestNumber)
{
    // With garbage at 1, each request brings a garbage datagram first and the real reply second.
    // The fixed seed makes the sizes the same on each run.
    SimCore core({kUnit1A07}, {}, {.garbage = 1}, 3);
    bool sawShort = false, sawOrdinary = false, sawOversized = false;
    for (std::uint16_t sequence = 0; sequence < 100; ++sequence) {
        const std::vector<Reply> replies = repliesTo(core, requestHex("1A07", sequence, 0));
        ASSERT_EQ(replies.size(), 2u);
        const Reply& garbage = replies[0];
        EXPECT_EQ(garbage.faults, fault_tag::kGarbage);
        sawShort |= garbage.size < wire::kHeaderLength;
        // The three classes share no size: below the header length, from there up to the datagram
        // limit, and above that limit.
        sawOrdinary |= garbage.size >= wire::kHeaderLength && garbage.size <= wire::kDatagramMax;
        sawOversized |= garbage.size > wire::kDatagramMax;
        // The request number lies at bytes 4 and 5, so a garbage datagram shorter than six bytes
        // has none to compare.
        if (garbage.size >= 6) {
            EXPECT_NE(garbage.bytes[4] << 8 | garbage.bytes[5], sequence);
        }
        // The real reply follows unharmed and carries no fault tag.
        EXPECT_EQ(replies[1].faults, 0);
    }
    EXPECT_TRUE(sawShort && sawOrdinary && sawOversized);
}

} // namespace
} // namespace vel::sim
