// What the window itself adds to a programming run: the progress strip, the
// target list's keys, and the close question and stop signals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <functional>
#include <string>

#include "temporary_directory.h"
#include "window_harness.h"

namespace {

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// 1A07 located in loader mode; a run of `records` records on it, its first
// record out.
struct RunningRun {
    explicit RunningRun(int records)
    {
        h.click("Locate");
        h.answer(0, kUnit, 0x4000);
        const std::string path = (dir / "image.cry").string();
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(records) * 24, '\x5A');
        h.chooser.next = path;
        h.click("BSource");
        h.click("BProgram");
        h.newLogLines();
    }

    void ack() { h.answer(4, kUnit, 0x4000); }
    bool running() { return h.session().runActive(); }
    std::size_t recordsSent()
    {
        std::size_t records = 0;
        for (const std::string& request : h.sender.sent)
            records += request.substr(12, 2) == "04";
        return records;
    }
    vel::RunProgress& progress() { return h.window().runProgress(); }
    // The progress strip as it shows the run once it has sampled it again.
    bool progressShown()
    {
        progress().follow();
        return progress().isVisible();
    }

    TemporaryDirectory dir{"vel-run-window"};
    WindowHarness h;
};

TEST(RunWindow, ProgressStripFollowsTheRunInWordsWhenItSamplesIt)
{
    RunningRun r(3);
    EXPECT_TRUE(r.progress().isVisible());
    EXPECT_EQ(r.progress().objectName(), "RunProgress");
    EXPECT_EQ(r.progress().text(), "0 % \u00B7 0 of 3 records");
    r.h.clock.advance(std::chrono::milliseconds(1500));
    r.ack();
    // Nothing is formatted for the record itself; the next sample shows it.
    EXPECT_EQ(r.progress().text(), "0 % \u00B7 0 of 3 records");
    ASSERT_TRUE(r.progressShown());
    EXPECT_EQ(r.progress().text(), "33 % \u00B7 1 of 3 records \u00B7 3 s left");
    r.ack();
    r.ack();
    EXPECT_FALSE(r.progressShown());
    EXPECT_EQ(r.progress().text(), "");
}

// Enter and leaving the list's field are no events of its change handler.
// Run again during a programming run, the handler would apply the unit's
// loader-mode status, which stops the supervision: the next lost
// acknowledgement would then stall the run with no resend and no failure.
TEST(RunWindow, EnterOrLeavingTheListAfterADeletionLeavesTheSupervisionRunning)
{
    const std::function<void(QLineEdit*)> finishings[] = {
        [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); },
        [](QLineEdit* edit) {
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(edit, &leave);
        },
    };
    for (const auto& finish : finishings) {
        RunningRun r(3);
        QLineEdit* edit = r.h.targetList()->lineEdit();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_5);
        QTest::keyClick(edit, Qt::Key_Backspace); // "1A07" again: a deletion, handled as one
        ASSERT_EQ(r.h.targetList()->currentText(), "1A07");
        r.ack();
        ASSERT_TRUE(r.h.timer.isActive());

        finish(edit);
        EXPECT_TRUE(r.h.timer.isActive());
        // The acknowledgement of record 2 is lost: it goes out again.
        EXPECT_TRUE(r.h.timer.fire());
        r.ack();
        r.ack();
        EXPECT_EQ(r.h.newLogLines().front(), "Programming Complete");
        EXPECT_EQ(r.recordsSent(), 4u);
    }
}

// The operator's edits reach the session: typing a key selects its unit,
// and an address typed into the field is the one Update sends.
TEST(RunWindow, TheListAndTheAddressFieldForwardTheOperatorsEdits)
{
    WindowHarness h;
    h.click("Locate");
    h.answer(0, kUnit, 0x0000);
    h.answer(0, {0x2B, 0x00}, 0x0000);
    QLineEdit* list = h.targetList()->lineEdit();
    list->clear();
    QTest::keyClicks(list, "1a");
    EXPECT_EQ(h.session().selectedUnit(), kUnit);
    h.click("CBIPaddr");
    EXPECT_TRUE(h.state().AddressChecked);
    h.edit("EIPAddr")->clear();
    QTest::keyClicks(h.edit("EIPAddr"), "10.0.0.9");
    h.click("BUpdateVEL");
    EXPECT_EQ(h.sender.sent.back(), "5AA51A070001010A000009");
}

TEST(RunWindow, ClosingDuringARunAsksAndCancelKeepsTheRunGoing)
{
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
    ASSERT_TRUE(r.h.timer.fire());
    EXPECT_EQ(r.recordsSent(), 5u);

    r.h.questions.answer = true;
    EXPECT_TRUE(r.h.window().close());
    EXPECT_EQ(r.h.newLogLines(), QStringList{"  Programming Aborted: the window was closed"});
    EXPECT_FALSE(r.running());
    EXPECT_FALSE(r.h.timer.isActive());
}

TEST(RunWindow, ClosingWithoutARunAsksNothing)
{
    RunningRun r(1);
    r.ack();
    EXPECT_TRUE(r.h.window().close());
    EXPECT_TRUE(r.h.questions.asked.empty());
}

// A stop signal while the close question is open: the abort line is written
// at once, the question closes, and so does the window.
TEST(RunWindow, StopSignalWhileTheCloseQuestionIsOpenWritesTheAbortLineAndCloses)
{
    RunningRun r(8);
    r.h.questions.answer = false;
    r.h.questions.whileOpen = [&r] { r.h.window().closeOnSignal("SIGTERM"); };
    r.h.window().close();
    EXPECT_EQ(r.h.newLogLines(),
              (QStringList{"Closing: SIGTERM received", "  Programming Aborted: the window was closed"}));
    EXPECT_FALSE(r.h.window().isVisible());
    EXPECT_FALSE(r.running());
    EXPECT_FALSE(r.h.timer.isActive());
}

TEST(RunWindow, EscDuringARunAsksWithNoAsDefaultAndYesEndsTheRunAsCaptureTargetDoes)
{
    RunningRun r(8);
    for (int i = 0; i < 3; ++i)
        r.ack();
    r.h.window().followRun();
    ASSERT_TRUE(r.h.unitLocks.held.contains(vel::TargetId{0x1A, 0x07}));
    const std::size_t sentBefore = r.h.sender.sent.size();

    // Esc reaches the window from whichever control has the focus.
    r.h.questions.answer = false;
    for (QWidget* focus : std::initializer_list<QWidget*>{&r.h.window().log(), r.h.targetList(), r.h.edit("EIPAddr")})
        QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(r.h.questions.asked, std::vector<std::string>(3, "Abort programming 1A07?"));
    EXPECT_EQ(r.h.questions.defaults, std::vector<QMessageBox::StandardButton>(3, QMessageBox::No));
    EXPECT_TRUE(r.running());
    EXPECT_TRUE(r.h.timer.isActive());
    EXPECT_TRUE(r.h.newLogLines().isEmpty());

    r.h.questions.answer = true;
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

TEST(RunWindow, EscOutsideARunAsksNothingAndChangesNothing)
{
    RunningRun r(1);
    r.ack();
    r.h.newLogLines();
    const std::string commands = r.h.enabledCommands();
    const std::size_t sent = r.h.sender.sent.size();
    for (QWidget* focus : std::initializer_list<QWidget*>{&r.h.window().log(), r.h.targetList(), r.h.edit("ESource")})
        QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(r.h.questions.asked.empty());
    EXPECT_TRUE(r.h.newLogLines().isEmpty());
    EXPECT_EQ(r.h.enabledCommands(), commands);
    EXPECT_EQ(r.h.sender.sent.size(), sent);
    EXPECT_TRUE(r.h.window().isVisible());
}

// The questions are modal: replies go on being taken in while they are open.
TEST(RunWindow, AQuestionOpenWhenTheRunEndsIsWithdrawnAndNothingIsAborted)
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
        RunningRun r(4);
        r.ack();
        r.h.questions.whileOpen = [&r] {
            for (int i = 0; i < 3; ++i)
                r.ack();
        };
        c.ask(r);
        EXPECT_EQ(r.h.questions.asked.size(), 1u);
        EXPECT_EQ(r.h.questions.withdrawn, 1);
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

} // namespace
