// A programming run's supervision and ending belong to the run: events of
// the list, other replies, Capture Target and closing the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <functional>
#include <string>

#include "temporary_directory.h"
#include "window_harness.h"

namespace {

// Shown as 1A07 in the list and in requests, high byte first.
constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};
constexpr std::array<std::uint8_t, 2> kOtherUnit{0x2B, 0x00};

// 1A07 located in loader mode and 2B00 (not in loader mode) listed after it;
// a run of `records` records on 1A07, its first record out.
struct RunningRun {
    // Uses sequence 0 for Locate and 1 for the first record, which the expected request strings
    // and log lines in the tests rely on.
    explicit RunningRun(int records)
    {
        h.click("Locate");
        h.answer(0, kUnit, 0x4000);
        UnitReply other;
        // Both units answer the same Locate, so this reply carries the same number as the one
        // before it.
        other.sequence = h.lastSequence();
        other.id = kOtherUnit;
        other.ip = {192, 168, 1, 21};
        h.reply(other);
        // The list ends on the last unit to answer, and requests go to that unit. Without this the
        // run would program 2B00.
        h.targetList()->setCurrentIndex(0);
        path = (dir / "image.cry").string();
        // A record holds 24 bytes, so the file size sets the record count. The temporary stream is
        // closed at the end of this statement, so the data is on disk before Program reads it.
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(records) * 24, '\x5A');
        h.chooser.next = path;
        h.click("BSource");
        h.click("BProgram");
        h.newLogLines();
    }

    // Acknowledges the latest record: the run sends the next one, or completes if that was the
    // last.
    void ack() { h.answer(4, kUnit, 0x4000); }
    // The image file stays open for as long as the run lasts, so this doubles as the test for a
    // run in progress.
    bool running() { return h.operations().run.FileOpen(); }
    std::size_t recordsSent()
    {
        std::size_t records = 0;
        // The type follows 5AA5, the unit and the sequence, four hex digits apiece, hence offset
        // 12. Resent records count too, so the total can exceed the records in the image.
        for (const std::string& request : h.sender.sent)
            records += request.substr(12, 2) == "04";
        return records;
    }

    WindowHarness h;
    TemporaryDirectory dir{"vel-run-ownership"};
    std::string path;
};

void choose(QComboBox* list, int index)
{
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand to run the handlers a click would reach.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

TEST(RunOwnership, NoOtherEventStopsTheSupervisionOfAWaitingRun)
{
    // Each event is one that could stop the supervision timer if it were handled as it is outside
    // a run.
    struct Case {
        const char* name;
        std::function<void(RunningRun&)> event;
    };
    const Case cases[] = {
        {"the run's unit chosen from the list", [](RunningRun& r) { choose(r.h.targetList(), 0); }},
        {"another unit chosen, then the run's unit",
         [](RunningRun& r) {
             choose(r.h.targetList(), 1);
             choose(r.h.targetList(), 0);
         }},
        {"a report with no entry selected, which selects the run's unit",
         [](RunningRun& r) {
             QLineEdit* edit = r.h.targetList()->lineEdit();
             // Moves the cursor without selecting, so Backspace removes one character. The text
             // 1A0 then matches no entry and the index drops to -1.
             edit->end(false);
             QTest::keyClick(edit, Qt::Key_Backspace);
             ASSERT_EQ(r.h.targetList()->currentIndex(), -1);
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
        // Record 2 is now out and unacknowledged, which is the waiting state the events must leave
        // alone.
        r.ack();
        ASSERT_EQ(r.recordsSent(), 2u);
        c.event(r);
        EXPECT_TRUE(r.h.timer.isActive());
        // The acknowledgement of record 2 is lost: it goes out again.
        ASSERT_TRUE(r.h.timer.fire());
        // Two records plus one resend. The next acknowledgement sends record 3, making four, and
        // the one after it completes the run.
        EXPECT_EQ(r.recordsSent(), 3u);
        r.ack();
        r.ack();
        EXPECT_TRUE(r.h.newLogLines().contains("Programming Complete"));
        EXPECT_EQ(r.recordsSent(), 4u);
        EXPECT_FALSE(r.running());
    }
}

TEST(RunOwnership, WithoutARunLoaderModeStillEndsACapture)
{
    // The single acknowledgement finishes a one-record run, leaving 1A07 listed with loader mode
    // as its last status.
    RunningRun r(1);
    r.ack();
    ASSERT_FALSE(r.running());
    r.h.click("BLDR_Mode");
    ASSERT_TRUE(r.h.timer.isActive());
    // Outside a run, choosing a unit already in loader mode ends the capture and its timer. This
    // is the behaviour the test above requires a run to be exempt from.
    choose(r.h.targetList(), 0);
    EXPECT_FALSE(r.h.timer.isActive());
}

TEST(RunOwnership, TimeOutFailureAppliesTheRunsUnitNotTheListsChoice)
{
    RunningRun r(2);
    // The list moves to 2B00, which is not in loader mode.
    choose(r.h.targetList(), 1);
    ASSERT_EQ(r.h.targetList()->currentText(), "2B00");
    // Five timeouts in a row with no acknowledgement end the run as failed.
    for (int timeout = 0; timeout < 5; ++timeout)
        ASSERT_TRUE(r.h.timer.fire());
    EXPECT_EQ(r.h.newLogLines(), QStringList{"FAILED - Comms Timeout Error Programming VEL"});
    // 1A07's last status is loader mode: Program is enabled again for it.
    EXPECT_EQ(r.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
    EXPECT_TRUE(r.h.state().Captured);
    EXPECT_FALSE(r.running());
}

// A command the availability rules enabled during a run (a list choice or a
// report from a unit in loader mode) takes the supervision timer: pressed
// while the run waits, it first ends the run as an abort does.
TEST(RunOwnership, ACommandPressedDuringARunAbortsItThenProceeds)
{
    // The button pressed, the exact request it must send, whether it opens a new run, and the
    // checks that the command then works normally.
    struct Case {
        const char* button;
        std::string request;
        bool startsARun;
        std::function<void(RunningRun&)> proceeds;
    };
    // Builds the follow-up check for an erase command. The inner lambda copies its captures
    // because it runs after these parameters have gone out of scope.
    const auto erase = [](std::uint8_t answerType, const char* answeredLine) {
        return [=](RunningRun& r) {
            EXPECT_EQ(r.h.enabledCommands(), "BLDR_Mode");
            // An erase waits 20000 ms for its answer, so the interval shows that the timer now
            // serves the erase and not the aborted run.
            EXPECT_EQ(r.h.timer.interval(), 20000);
            r.h.answer(answerType, kUnit, 0x4000);
            EXPECT_FALSE(r.h.timer.isActive());
            // value(0) gives an empty string for an empty list, so a missing line fails the
            // comparison instead of indexing out of range.
            EXPECT_EQ(r.h.newLogLines().value(0), answeredLine);
            EXPECT_TRUE(r.h.button("BProgram")->isEnabled());
        };
    };
    // Sequence 0003 follows Locate (0) and two records (1 and 2). That the number is 3 in every
    // case also shows that aborting sends no request of its own.
    std::string firstRecord = "5AA51A07000304";
    for (int i = 0; i < 24; ++i)
        firstRecord += "5A";
    const Case cases[] = {
        {"BLDR_Mode", "5AA51A07000303", false,
         [](RunningRun& r) {
             // The capture repeats until loader mode is reported, as it does
             // outside a run.
             EXPECT_TRUE(r.h.button("StopCapture")->isEnabled());
             ASSERT_TRUE(r.h.timer.fire());
             // A repeat is a new request with its own number, 0004, so the answer below must match
             // that one.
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
             EXPECT_EQ(r.h.newLogLines().value(0), "Programming Complete");
             // Two records of the aborted run plus three of the new one, which starts again from
             // the first record.
             EXPECT_EQ(r.recordsSent(), 5u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        RunningRun r(3);
        r.ack();
        ASSERT_TRUE(r.h.window().runProgress().isVisible());
        // Kept now, while record 2 (number 2) is the latest request. The command pressed below
        // moves the number on to 3.
        const std::uint16_t recordSequence = r.h.lastSequence();
        // Enabled again by a report from the run's unit.
        r.h.answer(0, kUnit, 0x4000);
        ASSERT_TRUE(r.h.button(c.button)->isEnabled());
        r.h.newLogLines();

        r.h.click(c.button);
        QStringList expected{"  Programming Aborted"};
        // Program logs its own start after the abort line; the other commands add nothing until
        // they are answered.
        if (c.startsARun)
            expected << QString::fromStdString("Programming from " + r.path);
        EXPECT_EQ(r.h.newLogLines(), expected);
        EXPECT_EQ(r.h.sender.sent.back(), c.request);
        EXPECT_EQ(r.running(), c.startsARun);
        EXPECT_EQ(r.h.window().runProgress().isVisible(), c.startsARun);

        // The late acknowledgement of the aborted run's record moves nothing.
        UnitReply late;
        // Were this accepted in the BProgram case, it would count as the acknowledgement of the
        // new run's first record.
        late.sequence = recordSequence;
        late.type = 4;
        late.status = 0x4000;
        r.h.reply(late);
        EXPECT_EQ(r.h.newLogLines(), QStringList{"**ERROR Out of Sequence Control PDU Seq: 2"});
        c.proceeds(r);
    }
}

TEST(RunOwnership, ClosingDuringARunAsksAndCancelKeepsTheRunGoing)
{
    // Three acknowledgements of eight records give 37.5 %, shown as 37. The fourth record is then
    // out and waiting.
    RunningRun r(8);
    for (int i = 0; i < 3; ++i)
        r.ack();
    r.h.questions.answer = false;
    EXPECT_FALSE(r.h.window().close());
    EXPECT_EQ(r.h.questions.asked,
              std::vector<std::string>{"Programming 1A07 is at 37 % (3 of 8 records). Closing now leaves a partial "
                                       "image in the unit. Close anyway?"});
    EXPECT_TRUE(r.h.window().isVisible());
    EXPECT_TRUE(r.running());
    EXPECT_TRUE(r.h.newLogLines().isEmpty());
    // The timer survived the refused close: the waiting fourth record is resent, which makes five
    // sent.
    ASSERT_TRUE(r.h.timer.fire());
    EXPECT_EQ(r.recordsSent(), 5u);

    r.h.questions.answer = true;
    EXPECT_TRUE(r.h.window().close());
    // The reason in this line sets it apart from an abort by Esc or by another command.
    EXPECT_EQ(r.h.newLogLines(), QStringList{"  Programming Aborted: the window was closed"});
    EXPECT_FALSE(r.running());
    EXPECT_FALSE(r.h.timer.isActive());
}

TEST(RunOwnership, ClosingWithoutARunAsksNothing)
{
    // With its one record acknowledged the run is over, so there is no partial image to warn
    // about.
    RunningRun r(1);
    r.ack();
    EXPECT_TRUE(r.h.window().close());
    EXPECT_TRUE(r.h.questions.asked.empty());
}

} // namespace

TEST(RunOwnership, EscDuringARunAsksWithNoAsDefaultAndYesEndsTheRunAsCaptureTargetDoes)
{
    RunningRun r(8);
    for (int i = 0; i < 3; ++i)
        r.ack();
    r.h.window().followRun();
    // The unit is locked while the run lasts. The end of the test checks that aborting releases
    // it.
    ASSERT_TRUE(r.h.unitLocks.held.contains(vel::TargetId{0x1A, 0x07}));
    const std::size_t sentBefore = r.h.sender.sent.size();

    // Esc reaches the window from whichever control has the focus.
    r.h.questions.answer = false;
    // The list type is spelled out because the three pointers have different widget types and
    // would not deduce a common one.
    for (QWidget* focus : std::initializer_list<QWidget*>{&r.h.window().log(), r.h.targetList(), r.h.edit("EIPAddr")})
        QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(r.h.questions.asked, std::vector<std::string>(3, "Abort programming 1A07?"));
    // No as the default means that a stray Enter after Esc leaves the run going.
    EXPECT_EQ(r.h.questions.defaults, std::vector<QMessageBox::StandardButton>(3, QMessageBox::No));
    EXPECT_TRUE(r.running());
    EXPECT_TRUE(r.h.timer.isActive());
    EXPECT_TRUE(r.h.newLogLines().isEmpty());

    r.h.questions.answer = true;
    // The fourth question is the one answered yes, and a button with the focus must pass Esc on
    // just as the text controls do.
    QTest::keyClick(r.h.button("BLDR_Mode"), Qt::Key_Escape);
    EXPECT_EQ(r.h.questions.asked.size(), 4u);
    EXPECT_EQ(r.h.newLogLines(), QStringList{"  Programming Aborted"});
    EXPECT_FALSE(r.running());
    EXPECT_FALSE(r.h.timer.isActive());
    EXPECT_TRUE(r.h.unitLocks.held.empty());
    EXPECT_FALSE(r.h.window().runProgress().isVisible());
    // Nothing goes out; the commands follow the run's unit's last status,
    // loader mode.
    EXPECT_EQ(r.h.sender.sent.size(), sentBefore);
    EXPECT_EQ(r.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
}

TEST(RunOwnership, EscOutsideARunAsksNothingAndChangesNothing)
{
    RunningRun r(1);
    r.ack();
    r.h.newLogLines();
    const std::string commands = r.h.enabledCommands();
    const std::size_t sent = r.h.sender.sent.size();
    // Esc has defaults of its own in Qt, such as a QDialog closing on it, so the visible window is
    // checked at the end as well.
    for (QWidget* focus : std::initializer_list<QWidget*>{&r.h.window().log(), r.h.targetList(), r.h.edit("ESource")})
        QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(r.h.questions.asked.empty());
    EXPECT_TRUE(r.h.newLogLines().isEmpty());
    EXPECT_EQ(r.h.enabledCommands(), commands);
    EXPECT_EQ(r.h.sender.sent.size(), sent);
    EXPECT_TRUE(r.h.window().isVisible());
}

// The questions are modal: replies go on being taken in while they are open.
TEST(RunOwnership, AQuestionOpenWhenTheRunEndsIsWithdrawnAndNothingIsAborted)
{
    struct Case {
        const char* name;
        std::function<void(RunningRun&)> ask;
    };
    const Case cases[] = {
        {"closing", [](RunningRun& r) { EXPECT_FALSE(r.h.window().close()); }},
        {"Esc", [](RunningRun& r) { QTest::keyClick(&r.h.window().log(), Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One record goes out here and the acknowledgement below sends the second. The three given
        // while the question is open send records 3 and 4 and then complete the run.
        RunningRun r(4);
        r.ack();
        // Called while the question is showing, this stands in for replies arriving under a modal
        // dialog.
        r.h.questions.whileOpen = [&r] {
            for (int i = 0; i < 3; ++i)
                r.ack();
        };
        c.ask(r);
        EXPECT_EQ(r.h.questions.asked.size(), 1u);
        EXPECT_EQ(r.h.questions.withdrawn, 1);
        // The completion line comes first, so no abort was logged ahead of it.
        EXPECT_EQ(r.h.newLogLines().value(0), "Programming Complete");
        EXPECT_FALSE(r.running());
        EXPECT_TRUE(r.h.window().isVisible());
        // The run is over: the window closes without asking again.
        r.h.questions.whileOpen = nullptr;
        EXPECT_TRUE(r.h.window().close());
        EXPECT_EQ(r.h.questions.asked.size(), 1u);
        EXPECT_TRUE(r.h.newLogLines().isEmpty());
    }
}
