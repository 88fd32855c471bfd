/*
 * Checks the three erase commands and the reset, from the request to the answer or the lack of
 * one. An erase leaves just BLDR_Mode enabled and starts a 20 s watchdog. The selected unit's
 * answer stops the watchdog and restores the commands from the status it carries, while a time-out
 * is handled as if status 0 had come. Reset sends its request and arms no timer. The manual timer
 * fires on demand, so no test really waits 20 s.
 */
#include <gtest/gtest.h>

#include "screen_harness.h"

namespace {

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};
const char* const kCommandsForStatusZero = "Locate BLDR_Mode BResetVEL BErase BEraseEE BErasePRG CBIPaddr";

// 1A07 located in loader mode with a file chosen, so Program is enabled; its
// locate carried number 0.
void locateCapturedUnitWithFile(ScreenHarness& h)
{
    h.click("Locate");
    h.answer(0, kUnit, 0x4000);
    // The file need not exist: choosing a path is enough to enable Program, and nothing here opens
    // it.
    h.chooser.next = "/nowhere/firmware.cry";
    h.click("BSource");
    ASSERT_TRUE(h.enabled("BProgram"));
}

struct EraseCase {
    const char* button;
    const char* request;
    std::uint8_t answerType;
    const char* answeredLine;
};

// The request's last byte is its type, and the answer carries the same one: 06, 08 and 07. The
// number is 0001 because the locate took 0000.
const EraseCase kErases[] = {
    {"BErase", "5AA51A07000106", 6, "Device Erased"},
    {"BEraseEE", "5AA51A07000108", 8, "EEPROM Erased"},
    {"BErasePRG", "5AA51A07000107", 7, "PGM Memory Only Erased"},
};

TEST(EraseReset, EraseWaitsForItsAnswerWithTheCommandsDisabled)
{
    for (const EraseCase& c : kErases) {
        SCOPED_TRACE(c.button);
        ScreenHarness h;
        locateCapturedUnitWithFile(h);
        h.click(c.button);
        EXPECT_EQ(h.sender.sent.back(), c.request);
        EXPECT_EQ(h.enabledCommands(), "BLDR_Mode");
        EXPECT_TRUE(h.timer.isActive());
        EXPECT_EQ(h.timer.interval(), 20000);

        // Answered in time: the commands are set before the report is written.
        h.newLogLines();
        h.answer(c.answerType, kUnit, 0x4000);
        EXPECT_FALSE(h.timer.isActive());
        const Lines lines = h.newLogLines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], c.answeredLine);
        EXPECT_EQ(lines[1], "VEL ID:              1A07");
        EXPECT_TRUE(h.enabled("BProgram"));
        EXPECT_TRUE(h.state().Captured);
    }
}

TEST(EraseReset, UnansweredEraseTimesOutAsStatusZero)
{
    ScreenHarness h;
    locateCapturedUnitWithFile(h);
    h.click("BErase");
    h.newLogLines();
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.newLogLines(), Lines{"ERROR - No response to ERASE command"});
    EXPECT_EQ(h.enabledCommands(), kCommandsForStatusZero);
    // Loader mode was reported before the erase, but after an unanswered one it no longer counts.
    EXPECT_FALSE(h.state().Captured);
    EXPECT_FALSE(h.timer.isActive());
}

TEST(EraseReset, AnswerFromAnotherUnitIsReportedAndLeavesTheWatchdogRunning)
{
    ScreenHarness h;
    locateCapturedUnitWithFile(h);
    h.click("BErase");
    h.newLogLines();
    h.answer(6, {0x2B, 0x00}, 0x4000);
    // The first line is the unit's ID and not Device Erased, since 2B00 is not the unit being
    // waited for.
    EXPECT_EQ(h.newLogLines().front(), "VEL ID:              2B00");
    EXPECT_EQ(h.screen.listText(), "2B00");
    EXPECT_TRUE(h.timer.isActive());
    EXPECT_EQ(h.timer.interval(), 20000);
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.newLogLines(), Lines{"ERROR - No response to ERASE command"});
}

TEST(EraseReset, ResetSendsItsRequestAndChangesNothingElse)
{
    ScreenHarness h;
    locateCapturedUnitWithFile(h);
    const std::string before = h.enabledCommands();
    h.click("BResetVEL");
    EXPECT_EQ(h.sender.sent.back(), "5AA51A07000109");
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_EQ(h.enabledCommands(), before);
}

TEST(EraseReset, NothingIsSentWithoutASelectedUnit)
{
    for (const char* button : {"BErase", "BEraseEE", "BErasePRG", "BResetVEL"}) {
        SCOPED_TRACE(button);
        ScreenHarness h;
        locateCapturedUnitWithFile(h);
        // Text set from code names no unit but leaves the commands enabled.
        h.setListTextQuietly("FFFF");
        const std::string before = h.enabledCommands();
        h.click(button);
        EXPECT_EQ(h.sender.sent.size(), 1u);
        // No number is used up either: the locate took 0, so 1 is still next.
        EXPECT_EQ(h.state().channel.ControlSeq.next(), 1);
        EXPECT_FALSE(h.timer.isActive());
        EXPECT_EQ(h.enabledCommands(), before);
    }
}

} // namespace
