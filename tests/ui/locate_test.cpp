/*
 * Drives Locate through a window harness and checks the hex requests recorded by the sender and
 * the replies the window accepts. The number after the two unit bytes comes from one counter in
 * the channel state and is sent high byte first.
 */
#include <gtest/gtest.h>

#include "window_harness.h"

namespace {

TEST(Locate, SendsSevenBytesToNoParticularUnitWithConsecutiveNumbers)
{
    WindowHarness h;
    h.click("Locate");
    h.click("Locate");
    EXPECT_EQ(h.sender.sent, (std::vector<std::string>{"5AA50000000000", "5AA50000000100"}));
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_EQ(h.state().channel.CurrentTarget, vel::kNoTarget);
}

TEST(Locate, OnlyRepliesToTheSecondOfTwoLocatesAreAccepted)
{
    WindowHarness h;
    h.click("Locate");
    h.click("Locate");
    UnitReply stale;
    // The second Locate went out with number 1, so a reply carrying 0 belongs to the first.
    stale.sequence = 0;
    h.reply(stale);
    EXPECT_EQ(h.newLogLines(), QStringList{"**ERROR Out of Sequence Control PDU Seq: 0"});
    EXPECT_EQ(h.targetList()->count(), 0);
}

TEST(Locate, SequenceWrapsAfter65536Requests)
{
    WindowHarness h;
    for (int i = 0; i < 65536; ++i)
        h.operations().locate.LocateClick();
    h.click("Locate");
    EXPECT_EQ(h.sender.sent[65535], "5AA50000FFFF00");
    EXPECT_EQ(h.sender.sent.back(), "5AA50000000000");
}

TEST(Locate, AFailedSendShowsTheErrorBoxAndTheCounterStaysAdvanced)
{
    WindowHarness h;
    h.sender.failWith = "Socket error # 101: Network is unreachable";
    h.click("Locate");
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{"Socket error # 101: Network is unreachable"});
    // The failed request used up 0. Reading next() here does not consume a number, as the later
    // send still carries 1.
    EXPECT_EQ(h.state().channel.ControlSeq.next(), 1);
    h.sender.failWith.reset();
    h.click("Locate");
    EXPECT_EQ(h.sender.sent, std::vector<std::string>{"5AA50000000100"});
}

} // namespace
