#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include "temporary_directory.h"
#include "window_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// Files of 48 or 50 bytes counting up from 00: the records as they go out.
const std::string kRecord1 = "000102030405060708090A0B0C0D0E0F1011121314151617";
const std::string kRecord2 = "18191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F";
// The 50-byte file's last read brings 30 31; the rest is still the second record's tail.
const std::string kRecord3Of50 = "3031"
                                 "1A1B1C1D1E1F202122232425262728292A2B2C2D2E2F";

// A directory of firmware files that lives as long as the test.
class FirmwareFiles {
public:
    // A file of `size` bytes 00, 01, 02, ...
    std::string counting(std::size_t size)
    {
        const fs::path path = dir_ / ("fw" + std::to_string(size) + ".cry");
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i));
        return path.string();
    }
    std::string absent() const { return (dir_ / "absent.cry").string(); }

private:
    TemporaryDirectory dir_{"vel-operations"};
};

// The unit 1A07 located in loader mode (its locate carried number 0).
struct RunBench {
    RunBench()
    {
        h.click("Locate");
        h.answer(0, kUnit, 0x4000);
    }

    void choose(std::optional<std::string> path)
    {
        h.chooser.next = std::move(path);
        h.click("BSource");
    }
    // Chooses a counting file of `size` bytes and presses Program.
    std::string start(std::size_t size)
    {
        const std::string path = files.counting(size);
        choose(path);
        h.click("BProgram");
        h.newLogLines();
        return path;
    }
    void ack(std::uint16_t status) { h.answer(4, kUnit, status); }

    bool fileOpen() { return h.operations().run.FileOpen(); }
    vel::RunProgress& progress() { return h.window().runProgress(); }
    // The progress strip as it shows the run once it has sampled it again.
    bool progressShown()
    {
        progress().follow();
        return progress().isVisible();
    }

    WindowHarness h;
    FirmwareFiles files;
};

const QStringList kLoaderModeReportOfSeq2{"VEL ID:              1A07",
                                          "IP address:          192.168.1.20",
                                          "VEL Status:          4000",
                                          "  in loader mode",
                                          "Control PDU Seq #:   2",
                                          "Data PDU Seq #:      00",
                                          "______________________________________"};

TEST(ProgrammingRun, FileOfTwoRecordsGoesOutRecordByRecordThenCompletes)
{
    RunBench b;
    const std::string path = b.files.counting(48);
    b.choose(path);
    b.h.newLogLines();
    b.h.click("BProgram");
    EXPECT_EQ(b.h.newLogLines(), QStringList{QString::fromStdString("Programming from " + path)});
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000104" + kRecord1);
    EXPECT_EQ(b.h.enabledCommands(), "BLDR_Mode");
    EXPECT_TRUE(b.h.timer.isActive());

    b.ack(0x4000);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000204" + kRecord2);
    EXPECT_TRUE(b.h.newLogLines().isEmpty());

    b.ack(0x4000);
    EXPECT_EQ(b.h.sender.sent.size(), 3u);
    EXPECT_EQ(b.h.newLogLines(), QStringList{"Programming Complete"} + kLoaderModeReportOfSeq2);
    EXPECT_TRUE(b.h.button("BProgram")->isEnabled());
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_FALSE(b.fileOpen());
    EXPECT_FALSE(b.progressShown());

    // A repeated last acknowledgement finds no run and completes again.
    b.ack(0x4000);
    EXPECT_EQ(b.h.newLogLines(), QStringList{"Programming Complete"} + kLoaderModeReportOfSeq2);
    EXPECT_EQ(b.h.sender.sent.size(), 3u);
}

TEST(ProgrammingRun, ShortLastReadKeepsThePreviousRecordsTail)
{
    RunBench b;
    b.start(50);
    b.ack(0x4000);
    b.ack(0x4000);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000304" + kRecord3Of50);
    b.ack(0x4000);
    EXPECT_EQ(b.h.newLogLines().front(), "Programming Complete");
}

TEST(ProgrammingRun, FileThatCannotBeReadSendsNothing)
{
    struct Case {
        const char* name;
        std::function<std::string(FirmwareFiles&)> file;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"empty", [](FirmwareFiles& f) { return f.counting(0); }, "Error accessing file ", ""},
        {"missing", [](FirmwareFiles& f) { return f.absent(); }, "File ", " not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b;
        const std::string path = c.file(b.files);
        b.choose(path);
        b.h.newLogLines();
        b.h.click("BProgram");
        EXPECT_EQ(b.h.newLogLines(), QStringList{QString::fromStdString(c.before + path + c.after)});
        EXPECT_EQ(b.h.sender.sent.size(), 1u);
        EXPECT_FALSE(b.h.timer.isActive());
        EXPECT_FALSE(b.fileOpen());
        EXPECT_TRUE(b.h.button("BProgram")->isEnabled());
    }
}

TEST(ProgrammingRun, CancellingTheDialogForgetsTheFileButLeavesProgramEnabled)
{
    RunBench b;
    b.choose(b.files.counting(48));
    ASSERT_TRUE(b.h.button("BProgram")->isEnabled());
    b.choose(std::nullopt);
    EXPECT_EQ(b.h.edit("ESource")->text(), "");
    EXPECT_FALSE(b.h.state().FileSelected);
    EXPECT_TRUE(b.h.button("BProgram")->isEnabled());

    // The empty name is never opened.
    b.h.newLogLines();
    b.h.click("BProgram");
    EXPECT_EQ(b.h.newLogLines(), QStringList{"File  not found"});
    EXPECT_EQ(b.h.sender.sent.size(), 1u);
    EXPECT_FALSE(b.fileOpen());
}

TEST(ProgrammingRun, RecordGoesOutFiveTimesThenTheRunFails)
{
    RunBench b;
    b.start(48);
    ASSERT_TRUE(b.h.timer.fire());
    ASSERT_TRUE(b.h.timer.fire());

    // Every copy has its own number: the first copy's acknowledgement is now late.
    UnitReply late;
    late.sequence = 1;
    late.type = 4;
    late.status = 0x4000;
    b.h.reply(late);
    EXPECT_EQ(b.h.newLogLines(), QStringList{"**ERROR Out of Sequence Control PDU Seq: 1"});
    EXPECT_EQ(b.h.sender.sent.size(), 4u);

    ASSERT_TRUE(b.h.timer.fire());
    ASSERT_TRUE(b.h.timer.fire());
    EXPECT_EQ(
        std::vector<std::string>(b.h.sender.sent.begin() + 1, b.h.sender.sent.end()),
        (std::vector<std::string>{"5AA51A07000104" + kRecord1, "5AA51A07000204" + kRecord1, "5AA51A07000304" + kRecord1,
                                  "5AA51A07000404" + kRecord1, "5AA51A07000504" + kRecord1}));
    EXPECT_TRUE(b.h.newLogLines().isEmpty());
    EXPECT_TRUE(b.progressShown());

    ASSERT_TRUE(b.h.timer.fire());
    EXPECT_EQ(b.h.sender.sent.size(), 6u);
    EXPECT_EQ(b.h.newLogLines(), QStringList{"FAILED - Comms Timeout Error Programming VEL"});
    // The commands follow the unit's stored status, loader mode.
    EXPECT_EQ(b.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
    EXPECT_TRUE(b.h.state().Captured);
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_FALSE(b.fileOpen());
    EXPECT_FALSE(b.progressShown());
}

TEST(ProgrammingRun, AcknowledgementReportingAFaultAbortsTheRun)
{
    const QString report = "VEL ID:              1A07";
    struct Case {
        std::uint16_t status;
        QStringList head;
        bool programEnabled;
    };
    const Case cases[] = {
        {0x1000, {"ERROR - System not in Loader Mode", "  Programming Aborted", report}, false},
        // Not being in loader mode outranks the record errors.
        {0x1040, {"ERROR - System not in Loader Mode", "  Programming Aborted", report}, false},
        {0x0800,
         {"ERROR - Error during Programming", "  record frame length error", "  Programming Aborted", report},
         false},
        {0x0200,
         {"ERROR - Error during Programming", "  record framing error", "  Programming Aborted", report},
         false},
        {0x0040,
         {"ERROR - Error during Programming", "  record checksum error", "  Programming Aborted", report},
         false},
        {0x0002,
         {"ERROR - Error during Programming", "  missing Type 4 record", "  Programming Aborted", report},
         false},
        {0x4040,
         {"ERROR - Error during Programming", "  record checksum error", "  Programming Aborted", report},
         true},
        {0x0A42,
         {"ERROR - Error during Programming", "  record frame length error", "  record framing error",
          "  record checksum error", "  missing Type 4 record", "  Programming Aborted", report},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RunBench b;
        b.start(48);
        b.h.edit("EIPAddr")->setText("edited");
        b.ack(c.status);
        EXPECT_EQ(b.h.newLogLines().mid(0, c.head.size()), c.head);
        EXPECT_EQ(b.h.sender.sent.size(), 2u);
        EXPECT_FALSE(b.h.timer.isActive());
        EXPECT_FALSE(b.fileOpen());
        EXPECT_FALSE(b.progressShown());
        EXPECT_TRUE(b.h.button("Locate")->isEnabled());
        EXPECT_EQ(b.h.button("BProgram")->isEnabled(), c.programEnabled);
        // The address shown is left as it was.
        EXPECT_EQ(b.h.edit("EIPAddr")->text(), "edited");
    }
}

TEST(ProgrammingRun, AcknowledgementWithHarmlessBitsCountsAsAccepted)
{
    RunBench b;
    b.start(48);
    b.ack(0x4100);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000204" + kRecord2);
    EXPECT_TRUE(b.h.newLogLines().isEmpty());
    EXPECT_TRUE(b.h.timer.isActive());
}

TEST(ProgrammingRun, AcknowledgementOfAnotherRequestDoesNotReleaseTheNextRecord)
{
    RunBench b;
    b.start(48);
    // A type-4 answer carrying the number of a locate sent meanwhile does not
    // acknowledge the first record.
    b.h.operations().locate.LocateClick();
    ASSERT_EQ(b.h.sender.sent.back(), "5AA50000000200");
    b.ack(0x4000);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA50000000200");
    EXPECT_TRUE(b.fileOpen());
    EXPECT_TRUE(b.h.newLogLines().isEmpty());
}

// The units every record request of the test went to, in order.
std::vector<std::string> recordDestinations(const RecordingSender& sender)
{
    std::vector<std::string> units;
    for (const std::string& request : sender.sent) {
        if (request.substr(12, 2) == "04")
            units.push_back(request.substr(4, 4));
    }
    return units;
}

TEST(ProgrammingRun, RecordsGoToTheUnitTheRunStartedWithWhateverTheListShows)
{
    RunBench b;
    b.start(4 * 24);

    // Another unit answers the record's number (a forger can do this): it is
    // reported and listed, and the list now names it.
    b.h.answer(4, {0x2B, 0x00}, 0x0000);
    EXPECT_EQ(b.h.newLogLines().front(), "VEL ID:              2B00");
    EXPECT_EQ(b.h.targetList()->currentText(), "2B00");
    b.ack(0x4000);

    // The operator chooses 1A07 and then 2B00 from the drop-down; the
    // commands follow each choice.
    b.h.targetList()->setCurrentIndex(0);
    emit b.h.targetList()->activated(0);
    b.h.targetList()->setCurrentIndex(1);
    emit b.h.targetList()->activated(1);
    EXPECT_EQ(b.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BErase BEraseEE BErasePRG CBIPaddr");
    b.ack(0x4000);
    ASSERT_TRUE(b.h.timer.fire()); // record 3 again
    b.ack(0x4000);
    b.ack(0x4000);

    EXPECT_EQ(b.h.newLogLines().front(), "Programming Complete");
    EXPECT_EQ(recordDestinations(b.h.sender), std::vector<std::string>(5, "1A07"));
    EXPECT_EQ(b.h.targetList()->currentText(), "1A07") << "the completion reports the run's unit";
}

// Enter and leaving the list's field are no events of its change handler.
// Run again during a programming run, the handler would apply the unit's
// loader-mode status, which stops the supervision: the next lost
// acknowledgement would then stall the run with no resend and no failure.
TEST(ProgrammingRun, EnterOrLeavingTheListAfterADeletionLeavesTheSupervisionRunning)
{
    const std::function<void(QLineEdit*)> finishings[] = {
        [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); },
        [](QLineEdit* edit) {
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(edit, &leave);
        },
    };
    for (const auto& finish : finishings) {
        RunBench b;
        b.start(3 * 24);
        QLineEdit* edit = b.h.targetList()->lineEdit();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_5);
        QTest::keyClick(edit, Qt::Key_Backspace); // "1A07" again: a deletion, handled as one
        ASSERT_EQ(b.h.targetList()->currentText(), "1A07");
        b.ack(0x4000);
        ASSERT_TRUE(b.h.timer.isActive());

        finish(edit);
        EXPECT_TRUE(b.h.timer.isActive());
        // The acknowledgement of record 2 is lost: it goes out again.
        EXPECT_TRUE(b.h.timer.fire());
        b.ack(0x4000);
        b.ack(0x4000);
        EXPECT_EQ(b.h.newLogLines().front(), "Programming Complete");
        EXPECT_EQ(recordDestinations(b.h.sender), std::vector<std::string>({"1A07", "1A07", "1A07", "1A07"}));
    }
}

TEST(ProgrammingRun, FailedSendOfTheNextRecordEndsTheRun)
{
    RunBench b;
    b.start(48);
    b.h.sender.failWith = "Socket error # 101: Network is unreachable";
    b.ack(0x4000);
    EXPECT_EQ(b.h.newLogLines(),
              (QStringList{"ERROR - Socket error # 101: Network is unreachable", "  Programming Aborted"}));
    EXPECT_TRUE(b.h.errors.messages.empty());
    EXPECT_FALSE(b.fileOpen());
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_FALSE(b.progressShown());
    EXPECT_EQ(b.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
}

TEST(ProgrammingRun, ProgressStripFollowsTheRunInWordsWhenItSamplesIt)
{
    RunBench b;
    EXPECT_FALSE(b.progress().isVisible());
    b.start(72);
    EXPECT_TRUE(b.progress().isVisible());
    EXPECT_EQ(b.progress().objectName(), "RunProgress");
    EXPECT_EQ(b.progress().text(), "0 % \u00B7 0 of 3 records");
    b.h.clock.advance(std::chrono::milliseconds(1500));
    b.ack(0x4000);
    // Nothing is formatted for the record itself; the next sample shows it.
    EXPECT_EQ(b.progress().text(), "0 % \u00B7 0 of 3 records");
    ASSERT_TRUE(b.progressShown());
    EXPECT_EQ(b.progress().text(), "33 % \u00B7 1 of 3 records \u00B7 3 s left");
    b.ack(0x4000);
    b.ack(0x4000);
    EXPECT_FALSE(b.progressShown());
    EXPECT_EQ(b.progress().text(), "");
}

// Records the timer calls in order, and still fires like the manual timer.
class CallLogTimer : public ManualTimer {
public:
    void stop() override
    {
        calls.push_back("stop");
        ManualTimer::stop();
    }
    void setHandler(std::function<void()> handler) override
    {
        calls.push_back("handler");
        ManualTimer::setHandler(std::move(handler));
    }
    void setInterval(int milliseconds) override
    {
        calls.push_back("interval " + std::to_string(milliseconds));
        ManualTimer::setInterval(milliseconds);
    }
    void start() override
    {
        calls.push_back("start");
        ManualTimer::start();
    }

    std::vector<std::string> calls;
};

TEST(ProgrammingRun, SupervisionIsArmedOnceAndRestartedAfterEachRecord)
{
    RecordingSender sender;
    CallLogTimer timer;
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    FirmwareFiles files;
    vel::LoaderWindow window(vel::WindowSeams{&chooser, &errors});
    vel::WindowSession session(window, sender, timer);
    window.FormCreate("127.0.0.1", std::nullopt);
    vel::Operations& ops = session.session().operations();

    ops.locate.LocateClick();
    UnitReply located;
    located.status = 0x4000;
    session.session().ProcessReply(located.bytes(), located.length);
    chooser.next = files.counting(48);
    ops.run.BSourceClick();

    timer.calls.clear();
    ops.run.BProgramClick();
    EXPECT_EQ(timer.calls, (std::vector<std::string>{"stop", "handler", "interval 500", "start"}));

    timer.calls.clear();
    UnitReply ack;
    ack.sequence = 1;
    ack.type = 4;
    ack.status = 0x4000;
    session.session().ProcessReply(ack.bytes(), ack.length);
    EXPECT_EQ(timer.calls, (std::vector<std::string>{"stop", "interval 500", "start"}));

    // The handler stayed: the time-out resends the record just sent.
    timer.calls.clear();
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(sender.sent.back(), "5AA51A07000304" + kRecord2);
    EXPECT_EQ(timer.calls, (std::vector<std::string>{"stop", "interval 500", "start"}));
}

} // namespace
