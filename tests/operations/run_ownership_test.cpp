// A programming run's supervision and ending belong to the run: events of
// the list, other replies, Capture Target and closing the window.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "screen_harness.h"
#include "temporary_directory.h"

namespace {

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};
constexpr std::array<std::uint8_t, 2> kOtherUnit{0x2B, 0x00};

// 1A07 located in loader mode and 2B00 (not in loader mode) listed after it;
// a run of `records` records on 1A07, its first record out.
struct RunningRun {
    explicit RunningRun(int records)
    {
        h.click("Locate");
        h.answer(0, kUnit, 0x4000);
        UnitReply other;
        other.sequence = h.lastSequence();
        other.id = kOtherUnit;
        other.ip = {192, 168, 1, 21};
        h.reply(other);
        h.setListTextQuietly("1A07");
        path = (dir / "image.cry").string();
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(records) * 24, '\x5A');
        h.chooser.next = path;
        h.click("BSource");
        h.click("BProgram");
        h.newLogLines();
    }

    void ack() { h.answer(4, kUnit, 0x4000); }
    bool running() { return h.operations().run.FileOpen(); }
    std::size_t recordsSent()
    {
        std::size_t records = 0;
        for (const std::string& request : h.sender.sent)
            records += request.substr(12, 2) == "04";
        return records;
    }

    ScreenHarness h;
    TemporaryDirectory dir{"vel-run-ownership"};
    std::string path;
};

TEST(RunOwnership, NoOtherEventStopsTheSupervisionOfAWaitingRun)
{
    struct Case {
        const char* name;
        std::function<void(RunningRun&)> event;
    };
    const Case cases[] = {
        {"the run's unit chosen from the list", [](RunningRun& r) { r.h.chooseEntry(0); }},
        {"another unit chosen, then the run's unit",
         [](RunningRun& r) {
             r.h.chooseEntry(1);
             r.h.chooseEntry(0);
         }},
        {"a report of another unit with no entry selected",
         [](RunningRun& r) {
             r.h.typeListText("1A0");
             UnitReply other;
             other.sequence = r.h.lastSequence();
             other.id = kOtherUnit;
             r.h.reply(other);
         }},
        {"a locate answer in loader mode from the run's unit", [](RunningRun& r) { r.h.answer(0, kUnit, 0x4000); }},
        {"a capture answer in loader mode from the run's unit", [](RunningRun& r) { r.h.answer(3, kUnit, 0x4000); }},
        {"an erase answer from the run's unit", [](RunningRun& r) { r.h.answer(6, kUnit, 0x4000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningRun r(3);
        r.ack();
        ASSERT_EQ(r.recordsSent(), 2u);
        c.event(r);
        EXPECT_TRUE(r.h.timer.isActive());
        // The acknowledgement of record 2 is lost: it goes out again.
        ASSERT_TRUE(r.h.timer.fire());
        EXPECT_EQ(r.recordsSent(), 3u);
        r.ack();
        r.ack();
        EXPECT_TRUE(contains(r.h.newLogLines(), "Programming Complete"));
        EXPECT_EQ(r.recordsSent(), 4u);
        EXPECT_FALSE(r.running());
    }
}

TEST(RunOwnership, WithoutARunLoaderModeStillEndsACapture)
{
    RunningRun r(1);
    r.ack();
    ASSERT_FALSE(r.running());
    r.h.click("BLDR_Mode");
    ASSERT_TRUE(r.h.timer.isActive());
    r.h.chooseEntry(0);
    EXPECT_FALSE(r.h.timer.isActive());
}

// Program goes to the unit the list names: after the run, the commands
// follow that unit's status, not the run's unit's.
TEST(RunOwnership, TimeOutFailureAppliesTheStatusOfTheUnitTheListNames)
{
    RunningRun r(2);
    // The operator chooses 2B00, which is not in loader mode.
    r.h.chooseEntry(1);
    ASSERT_EQ(r.h.screen.listText(), "2B00");
    for (int timeout = 0; timeout < 5; ++timeout)
        ASSERT_TRUE(r.h.timer.fire());
    EXPECT_EQ(r.h.newLogLines(), Lines{"FAILED - Comms Timeout Error Programming VEL"});
    EXPECT_EQ(r.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BErase BEraseEE BErasePRG CBIPaddr");
    EXPECT_FALSE(r.h.state().Captured);
    EXPECT_FALSE(r.running());
}

// A command the availability rules enabled during a run (a list choice or a
// report from a unit in loader mode) takes the supervision timer: pressed
// while the run waits, it first ends the run as an abort does.
TEST(RunOwnership, ACommandPressedDuringARunAbortsItThenProceeds)
{
    struct Case {
        const char* button;
        std::string request;
        bool startsARun;
        std::function<void(RunningRun&)> proceeds;
    };
    const auto erase = [](std::uint8_t answerType, const char* answeredLine) {
        return [=](RunningRun& r) {
            EXPECT_EQ(r.h.enabledCommands(), "BLDR_Mode");
            EXPECT_EQ(r.h.timer.interval(), 20000);
            r.h.answer(answerType, kUnit, 0x4000);
            EXPECT_FALSE(r.h.timer.isActive());
            EXPECT_EQ(r.h.newLogLines().front(), answeredLine);
            EXPECT_TRUE(r.h.enabled("BProgram"));
        };
    };
    std::string firstRecord = "5AA51A07000304";
    for (int i = 0; i < 24; ++i)
        firstRecord += "5A";
    const Case cases[] = {
        {"BLDR_Mode", "5AA51A07000303", false,
         [](RunningRun& r) {
             // The capture repeats until loader mode is reported, as it does
             // outside a run.
             EXPECT_TRUE(r.h.enabled("StopCapture"));
             ASSERT_TRUE(r.h.timer.fire());
             EXPECT_EQ(r.h.sender.sent.back(), "5AA51A07000403");
             r.h.answer(3, kUnit, 0x4000);
             EXPECT_FALSE(r.h.timer.isActive());
             EXPECT_EQ(r.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
         }},
        {"BErase", "5AA51A07000306", false, erase(6, "Device Erased")},
        {"BEraseEE", "5AA51A07000308", false, erase(8, "EEPROM Erased")},
        {"BErasePRG", "5AA51A07000307", false, erase(7, "PGM Memory Only Erased")},
        {"BProgram", firstRecord, true,
         [](RunningRun& r) {
             for (int i = 0; i < 3; ++i)
                 r.ack();
             EXPECT_EQ(r.h.newLogLines().front(), "Programming Complete");
             EXPECT_EQ(r.recordsSent(), 5u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        RunningRun r(3);
        r.ack();
        ASSERT_TRUE(r.h.session().runActive());
        const std::uint16_t recordSequence = r.h.lastSequence();
        // Enabled again by a report from the run's unit.
        r.h.answer(0, kUnit, 0x4000);
        ASSERT_TRUE(r.h.enabled(c.button));
        r.h.newLogLines();

        r.h.click(c.button);
        Lines expected{"  Programming Aborted"};
        if (c.startsARun)
            expected.push_back("Programming from " + r.path);
        EXPECT_EQ(r.h.newLogLines(), expected);
        EXPECT_EQ(r.h.sender.sent.back(), c.request);
        EXPECT_EQ(r.running(), c.startsARun);
        EXPECT_EQ(r.h.runCommands, 2) << "the screen followed the command";

        // The late acknowledgement of the aborted run's record moves nothing.
        UnitReply late;
        late.sequence = recordSequence;
        late.type = 4;
        late.status = 0x4000;
        r.h.reply(late);
        EXPECT_EQ(r.h.newLogLines(), Lines{"**ERROR Out of Sequence Control PDU Seq: 2"});
        c.proceeds(r);
    }
}

} // namespace
