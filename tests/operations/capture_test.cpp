/*
 * Follows a capture from the button press to its end, with a manual timer in place of real
 * waiting. A press sends a type 03 request and arms a 500 ms repeat; with no unit known the
 * requests go to 0000, and after an answer to the last unit that reported. Loader mode in the
 * reply (status 0x4000), StopCapture or a failed send ends the repeats. BErase uses the same timer
 * for its watchdog, so capture and erase displace each other's time-out.
 */
#include <gtest/gtest.h>

#include "screen_harness.h"

namespace {

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// 1A07 located and selected, not in loader mode; its locate carried number 0.
void locateUnit(ScreenHarness& h)
{
    h.click("Locate");
    h.answer(0, kUnit, 0x0000);
}

TEST(Capture, RepeatsToNoParticularUnitUntilOneAnswersThenAddressesIt)
{
    ScreenHarness h;
    h.click("BLDR_Mode");
    EXPECT_TRUE(h.enabled("StopCapture"));
    EXPECT_EQ(h.timer.interval(), 500);
    ASSERT_TRUE(h.timer.fire());
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.sender.sent, (std::vector<std::string>{"5AA50000000003", "5AA50000000103", "5AA50000000203"}));

    // An answer without loader mode keeps the capture running.
    h.answer(3, kUnit, 0x0000);
    EXPECT_EQ(h.state().channel.CurrentTarget, kUnit);
    EXPECT_EQ(h.screen.listText(), "1A07");
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.sender.sent.back(), "5AA51A07000303");
}

TEST(Capture, RepeatGoesToTheLastUnitReportedAndMakesItTheCurrentTarget)
{
    ScreenHarness h;
    h.click("BLDR_Mode");
    h.answer(3, kUnit, 0x0000);
    // No request goes out between the two answers. The second unit's report is taken, but the
    // current target moves only when the next repeat is sent, as the checks before and after the
    // fire show.
    h.answer(3, {0x2B, 0x00}, 0x0000);
    EXPECT_EQ(h.state().channel.CurrentTarget, kUnit);
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.sender.sent.back(), "5AA52B00000103");
    EXPECT_EQ(h.state().channel.CurrentTarget, (vel::TargetId{0x2B, 0x00}));
    // Its answer is now the one acted on.
    h.answer(3, {0x2B, 0x00}, 0x4000);
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_TRUE(h.state().Captured);
}

TEST(Capture, LoaderModeReplyEndsTheRepeatsWithinItsOwnProcessing)
{
    ScreenHarness h;
    locateUnit(h);
    h.click("BLDR_Mode");
    ASSERT_EQ(h.sender.sent.back(), "5AA51A07000103");
    h.answer(3, kUnit, 0x4000);
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_FALSE(h.enabled("StopCapture"));
    EXPECT_TRUE(h.state().Captured);
    EXPECT_FALSE(h.timer.fire());
    // The locate and one capture request; the fire after the reply added none.
    EXPECT_EQ(h.sender.sent.size(), 2u);
}

TEST(Capture, StopCaptureStopsTheTimerWhateverArmedIt)
{
    // BErase takes the timer over from the capture repeat and leaves StopCapture enabled, so the
    // button has to silence either use: no further request in one case, no time-out error in the
    // other.
    for (const bool eraseWaiting : {false, true}) {
        SCOPED_TRACE(eraseWaiting ? "erase watchdog" : "capture repeat");
        ScreenHarness h;
        locateUnit(h);
        h.click("BLDR_Mode");
        if (eraseWaiting) {
            h.click("BErase");
            ASSERT_EQ(h.timer.interval(), 20000);
        }
        const std::string before = h.enabledCommands();
        const auto current = h.state().channel.CurrentTarget;
        const std::size_t sentBefore = h.sender.sent.size();

        h.click("StopCapture");
        EXPECT_FALSE(h.timer.fire());
        EXPECT_FALSE(contains(h.log(), "ERROR - No response to ERASE command"));
        EXPECT_EQ(h.sender.sent.size(), sentBefore);
        EXPECT_FALSE(h.enabled("StopCapture"));
        EXPECT_TRUE(h.enabled("BLDR_Mode"));
        // Nothing else changes.
        std::string expected = before;
        // The blank before the name goes with it, so that the rest still reads as one list. Were
        // the name absent, find would give npos and erase would throw.
        expected.erase(expected.find(" StopCapture"), std::string(" StopCapture").size());
        EXPECT_EQ(h.enabledCommands(), expected);
        EXPECT_EQ(h.state().channel.CurrentTarget, current);
        EXPECT_EQ(h.screen.listText(), "1A07");
    }
}

TEST(Capture, PressingAgainSendsOneMoreRequestAndRearmsTheRepeat)
{
    ScreenHarness h;
    locateUnit(h);
    h.click("BLDR_Mode");
    h.click("BErase"); // takes the timer for its 20 s watchdog
    h.click("BLDR_Mode");
    // Locate took 0, the capture 1, the erase 2 and the second capture 3; the repeat then takes 4.
    EXPECT_EQ(h.sender.sent.size(), 4u);
    EXPECT_EQ(h.sender.sent.back(), "5AA51A07000303");
    EXPECT_EQ(h.timer.interval(), 500);
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.sender.sent.back(), "5AA51A07000403");
    EXPECT_FALSE(contains(h.log(), "ERROR - No response to ERASE command"));
}

TEST(Capture, FailedSendFromTheButtonShowsTheErrorAndArmsNothing)
{
    ScreenHarness h;
    h.sender.failWith = "Socket error # 101: Network is unreachable";
    h.click("BLDR_Mode");
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{"Socket error # 101: Network is unreachable"});
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_TRUE(h.enabled("StopCapture"));
}

TEST(Capture, FailedSendFromTheRepeatEndsTheRepeatsWithStopCaptureStillEnabled)
{
    ScreenHarness h;
    h.click("BLDR_Mode");
    h.sender.failWith = "Socket error # 101: Network is unreachable";
    ASSERT_TRUE(h.timer.fire());
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{"Socket error # 101: Network is unreachable"});
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_TRUE(h.enabled("StopCapture"));
    h.sender.failWith.reset();
    EXPECT_FALSE(h.timer.fire());
    // The failed repeat is not recorded as sent, so the first request stands alone.
    EXPECT_EQ(h.sender.sent.size(), 1u);
}

} // namespace
