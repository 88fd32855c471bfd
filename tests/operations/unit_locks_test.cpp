// The window's unit locks: a busy unit is refused with one log line and
// nothing sent; a unit the window works on stays locked for as long as the
// command that works on it, and no longer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "screen_harness.h"
#include "temporary_directory.h"

namespace {

constexpr vel::TargetId kUnit{0x1A, 0x07};
constexpr vel::TargetId kOther{0x1A, 0x08};
const std::string kBusyLine = "Unit 1A07 is busy: velctl process 4711 holds it";

// 1A07 and then 1A08 located in loader mode, 1A07 selected, a file chosen.
struct LockBench {
    LockBench()
    {
        h.click("Locate");
        h.answer(0, kUnit, 0x4000);
        h.answer(0, kOther, 0x4000);
        h.setListTextQuietly("1A07");
        const std::filesystem::path path = dir / "fw.cry";
        std::ofstream(path, std::ios::binary) << std::string(24, 'x'); // one record
        h.chooser.next = path.string();
        h.click("BSource");
        h.newLogLines();
    }
    bool holds(vel::TargetId unit) const { return h.unitLocks.held.contains(unit); }

    TemporaryDirectory dir{"vel-unit-locks"};
    ScreenHarness h;
};

TEST(WindowUnitLocks, BusyUnitGetsOneLineAndNothingIsSent)
{
    const char* const commands[] = {"BLDR_Mode", "BProgram",  "BErase",    "BEraseEE",
                                    "BErasePRG", "BResetVEL", "BUpdateVEL"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        LockBench b;
        b.h.unitLocks.busy.insert(kUnit);
        if (std::string_view(command) == "BUpdateVEL") {
            b.h.click("CBIPaddr");
            b.h.typeAddress("10.0.0.9");
        }
        const std::size_t sent = b.h.sender.sent.size();
        b.h.click(command);
        EXPECT_EQ(b.h.sender.sent.size(), sent);
        EXPECT_EQ(b.h.newLogLines(), Lines{kBusyLine});
        EXPECT_FALSE(b.h.timer.isActive());
        EXPECT_TRUE(b.h.unitLocks.held.empty());
    }
}

TEST(WindowUnitLocks, CaptureHoldsItsUnitUntilLoaderModeOrStop)
{
    LockBench b;
    b.h.click("BLDR_Mode");
    EXPECT_TRUE(b.holds(kUnit));
    b.h.timer.fire(); // the repeat keeps the lock it has
    EXPECT_TRUE(b.holds(kUnit));
    b.h.answer(3, kUnit, 0x4000);
    EXPECT_FALSE(b.holds(kUnit));

    b.h.click("BLDR_Mode");
    b.h.click("StopCapture");
    EXPECT_FALSE(b.holds(kUnit));

    // A unit selected meanwhile that another process holds ends the capture.
    b.h.click("BLDR_Mode");
    b.h.unitLocks.busy.insert(kOther);
    b.h.setListTextQuietly("1A08");
    b.h.newLogLines();
    b.h.timer.fire();
    EXPECT_EQ(b.h.newLogLines(), Lines{"Unit 1A08 is busy: velctl process 4711 holds it"});
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_TRUE(b.h.enabled("BLDR_Mode"));
}

TEST(WindowUnitLocks, RunAndEraseHoldTheirUnitUntilTheyEnd)
{
    LockBench b;
    b.h.click("BProgram");
    EXPECT_TRUE(b.holds(kUnit));
    b.h.answer(4, kUnit, 0x4000);
    EXPECT_TRUE(contains(b.h.newLogLines(), "Programming Complete"));
    EXPECT_FALSE(b.holds(kUnit));

    b.h.click("BProgram");
    for (int timeout = 0; timeout < 5; ++timeout)
        b.h.timer.fire();
    EXPECT_FALSE(b.holds(kUnit));

    b.h.click("BErase");
    EXPECT_TRUE(b.holds(kUnit));
    b.h.answer(6, kUnit, 0x4000);
    EXPECT_FALSE(b.holds(kUnit));

    b.h.click("BErasePRG");
    b.h.timer.fire(); // the watchdog
    EXPECT_FALSE(b.holds(kUnit));
}

TEST(WindowUnitLocks, ResetAndUpdateHoldTheirUnitForTheRequestOnly)
{
    LockBench b;
    b.h.click("BResetVEL");
    EXPECT_EQ(b.h.sender.sent.back().substr(12), "09");
    EXPECT_TRUE(b.h.unitLocks.held.empty());

    // A unit the capture holds keeps its lock through a reset of it.
    b.h.click("BLDR_Mode");
    b.h.click("BResetVEL");
    EXPECT_TRUE(b.holds(kUnit));
}

} // namespace
