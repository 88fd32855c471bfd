/*
 * Checks how datagrams from units are matched to the last request sent and what an accepted one
 * changes. Tests press a button to send a numbered request, feed back a reply, then compare log
 * lines, enabled commands, list and stored target state. Matching goes by sequence number, counted
 * from 0, so a reply needs a request before it. Reading newLogLines() also drains it, so tests
 * call it to discard setup output before the step under test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "screen_harness.h"

namespace {

TEST(ReplyDispatcher, BeforeAnyRequestEveryDatagramIsOutOfSequence)
{
    // Number 0 is what the first request will carry, yet with nothing sent it must still be
    // refused.
    ScreenHarness h;
    UnitReply r;
    r.sequence = 0;
    h.reply(r);
    EXPECT_EQ(h.newLogLines(), Lines{"**ERROR Out of Sequence Control PDU Seq: 0"});
    EXPECT_EQ(h.state().channel.CurrentTarget, vel::kNoTarget);
}

TEST(ReplyDispatcher, ThreeUnitsAnsweringOneLocate)
{
    ScreenHarness h;
    h.click("Locate");
    h.answer(0, {0x30, 0x00}, 0x0000);
    h.answer(0, {0x10, 0x00}, 0x0000);
    h.answer(0, {0x20, 0x00}, 0x0000);
    // The first becomes the current target; the list's text ends on the last.
    EXPECT_EQ(h.state().channel.CurrentTarget, (vel::TargetId{0x30, 0x00}));
    EXPECT_EQ(h.screen.listText(), "2000");
    const Lines lines = h.newLogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "______________________________________"), 3);
    // The next addressed request goes to the last one and moves the current target.
    h.click("BResetVEL");
    // Hex layout: 5AA5, unit 2000, sequence 0001, type 09. Locate took sequence 0000.
    EXPECT_EQ(h.sender.sent.back(), "5AA52000000109");
    EXPECT_EQ(h.state().channel.CurrentTarget, (vel::TargetId{0x20, 0x00}));
}

TEST(ReplyDispatcher, ReplyToAnOlderRequestChangesNothing)
{
    ScreenHarness h;
    h.click("Locate");
    h.answer(0, {0x1A, 0x07}, 0x0000);
    h.click("Locate");
    const std::string before = h.enabledCommands();
    h.newLogLines();
    UnitReply old;
    old.sequence = 0;
    // If this reply were applied, 0x4000 would replace the stored status 0 and change the enabled
    // commands, so both are compared below.
    old.status = 0x4000;
    h.reply(old);
    EXPECT_EQ(h.newLogLines(), Lines{"**ERROR Out of Sequence Control PDU Seq: 0"});
    EXPECT_EQ(h.enabledCommands(), before);
    EXPECT_EQ(h.state().channel.Targets.record(0).status(), 0);
}

TEST(ReplyDispatcher, SequenceCheckHoldsAcrossTheWrap)
{
    ScreenHarness h;
    // These calls use up numbers 0 to 65534, so the click below carries the largest 16-bit number.
    for (int i = 0; i < 65535; ++i)
        h.operations().locate.LocateClick();
    h.click("Locate"); // number 65535
    UnitReply r;
    r.sequence = 65535;
    h.reply(r);
    EXPECT_EQ(h.screen.entries().size(), 1u);
}

TEST(ReplyDispatcher, InvalidateProgramSpaceClearsCapturedAndLogs)
{
    ScreenHarness h;
    h.click("Locate");
    h.answer(0, {0x1A, 0x07}, 0x4000);
    ASSERT_TRUE(h.state().Captured);
    const std::string before = h.enabledCommands();
    h.click("BResetVEL");
    h.newLogLines();
    // Type 2 clears Captured even though the status still reports 0x4000, and it is accepted after
    // a type 09 request because the sequence number decides, not the type.
    h.answer(2, {0x1A, 0x07}, 0x4000);
    EXPECT_FALSE(h.state().Captured);
    EXPECT_EQ(h.newLogLines().front(), "VEL program space invalidated");
    EXPECT_EQ(h.enabledCommands(), before);
}

TEST(ReplyDispatcher, UnusedTypesOnlyRefreshTheAddressShown)
{
    for (std::uint8_t type : {5, 10, 200, 255}) {
        SCOPED_TRACE(type);
        ScreenHarness h;
        h.click("Locate");
        h.answer(0, {0x1A, 0x07}, 0x0000);
        // Overwriting the address first makes the refresh visible: it proves the reply was
        // accepted and not just dropped.
        h.typeAddress("edited");
        h.click("BResetVEL");
        const std::string before = h.enabledCommands();
        h.newLogLines();
        h.answer(type, {0x1A, 0x07}, 0x4000);
        EXPECT_TRUE(h.newLogLines().empty());
        EXPECT_EQ(h.enabledCommands(), before);
        EXPECT_EQ(h.screen.addressText(), "192.168.1.20");
        EXPECT_EQ(h.state().channel.Targets.record(0).status(), 0);
    }
}

TEST(ReplyDispatcher, ResetAnswerReportsThenAppliesStatus)
{
    ScreenHarness h;
    h.click("Locate");
    h.answer(0, {0x1A, 0x07}, 0x4000);
    h.click("BResetVEL");
    h.newLogLines();
    // Status 0 undoes the Captured state that the 0x4000 locate answer set up.
    h.answer(9, {0x1A, 0x07}, 0x0000);
    EXPECT_EQ(h.newLogLines().front(), "VEL ID:              1A07");
    EXPECT_FALSE(h.state().Captured);
}

// A 4-byte datagram overwrites only bytes 0-3 of the receive buffer: read as
// a reply, its number and unit would be what the datagram before it left.
TEST(ReplyDispatcher, DatagramShorterThanTheReplyFieldsIsDroppedNotReadFromStaleBytes)
{
    ScreenHarness h;
    h.click("Locate");
    UnitReply stale;
    stale.sequence = 0x0100; // out of sequence; its low byte is the expected 00
    stale.id = {0x2B, 0x00};
    auto buffer = stale.bytes();
    // Passed at full length, this fills the buffer and is refused for its number. The short
    // datagrams below reuse the same bytes.
    h.session().ProcessReply(buffer, stale.length);
    h.newLogLines();

    for (std::size_t length : {4u, 18u}) {
        // The short-datagram line is limited to one a second, so without this step the second
        // length would log nothing.
        h.clock.advance(std::chrono::seconds(1));
        h.session().ProcessReply(buffer, length);
        EXPECT_EQ(h.newLogLines(),
                  Lines{"**ERROR Datagram too short for a reply dropped: " + std::to_string(length) + " bytes"});
    }
    EXPECT_TRUE(h.screen.entries().empty());
    EXPECT_EQ(h.state().channel.CurrentTarget, vel::kNoTarget);
}

TEST(ReplyDispatcher, AFloodOfShortDatagramsLogsOneLineASecond)
{
    ScreenHarness h;
    h.click("Locate");
    const auto buffer = UnitReply{}.bytes();
    // The first call logs and the other 999 are only counted.
    for (int i = 0; i < 1000; ++i)
        h.session().ProcessReply(buffer, 1);
    EXPECT_EQ(h.newLogLines(), Lines{"**ERROR Datagram too short for a reply dropped: 1 bytes"});

    h.clock.advance(std::chrono::milliseconds(999));
    // Still inside the second, so this becomes the 1000th suppressed datagram. One millisecond
    // later the next one logs its own length, 3, plus that count.
    h.session().ProcessReply(buffer, 2);
    EXPECT_TRUE(h.newLogLines().empty());
    h.clock.advance(std::chrono::milliseconds(1));
    h.session().ProcessReply(buffer, 3);
    EXPECT_EQ(
        h.newLogLines(),
        Lines{"**ERROR Datagram too short for a reply dropped: 3 bytes (and 1000 more since the last such line)"});

    // A reply that holds every field is read.
    h.answer(0, {0x1A, 0x07}, 0x0000);
    EXPECT_EQ(h.screen.listText(), "1A07");
}

} // namespace
