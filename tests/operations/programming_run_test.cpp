/*
 * Runs whole firmware loads against simulated replies. Program reads the chosen file in 24-byte
 * records and sends the first; an acknowledgement of the latest request releases the next, and the
 * one for the last record completes the run. A 500 ms timer resends an unanswered record under a
 * new number, up to five copies in all. Running out of copies, a fault in the status word or a
 * failed send ends the run, closes the file and sets the commands again from the unit's status.
 * Log checks look at lines added since the last read, so older ones are drained first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "screen_harness.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// Files of 48 or 50 bytes counting up from 00: the records as they go out.
const std::string kRecord1 = "000102030405060708090A0B0C0D0E0F1011121314151617";
// 18 hex is 24, the second record's first byte: a record holds 24 bytes, and a 48-byte file fills
// two exactly.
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
    // A file of `size` bytes named `name`.
    std::string named(const char* name, std::size_t size)
    {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, before the path is handed
        // out. Size 0 leaves an empty file.
        std::ofstream(path, std::ios::binary) << std::string(size, '\x11');
        return path.string();
    }

private:
    TemporaryDirectory dir_{"vel-operations"};
};

// The unit 1A07 located in loader mode (its locate carried number 0).
struct RunBench {
    RunBench()
    {
        // The locate uses number 0 and is the first entry of sender.sent, which is why a run's
        // records are numbered from 1 and the counts of sent requests below are one higher than
        // the records.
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
        // Discards the "Programming from" line as well, so a test's first read begins with what
        // follows the first record.
        h.newLogLines();
        return path;
    }
    // Carries the latest request's number, so after a resend it acknowledges the newest copy.
    void ack(std::uint16_t status) { h.answer(4, kUnit, status); }

    bool fileOpen() { return h.operations().run.FileOpen(); }
    // What the progress strip samples.
    bool progressShown() { return h.session().runActive(); }

    ScreenHarness h;
    FirmwareFiles files;
};

// The number is 2 since the two records took 1 and 2 after the locate's 0; the report shows the
// last acknowledgement's.
const Lines kLoaderModeReportOfSeq2{"VEL ID:              1A07",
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
    EXPECT_EQ(b.h.newLogLines(), Lines{"Programming from " + path});
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000104" + kRecord1);
    EXPECT_EQ(b.h.enabledCommands(), "BLDR_Mode");
    EXPECT_TRUE(b.h.timer.isActive());

    b.ack(0x4000);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000204" + kRecord2);
    // An accepted acknowledgement in mid-run logs nothing; the unit's report comes with the last
    // one.
    EXPECT_TRUE(b.h.newLogLines().empty());

    b.ack(0x4000);
    // 48 bytes are exactly two records, so the second acknowledgement finds nothing left to send
    // and no padded third record follows.
    EXPECT_EQ(b.h.sender.sent.size(), 3u);
    EXPECT_EQ(b.h.newLogLines(), Lines{"Programming Complete"} + kLoaderModeReportOfSeq2);
    EXPECT_TRUE(b.h.enabled("BProgram"));
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_FALSE(b.fileOpen());
    EXPECT_FALSE(b.progressShown());

    // A repeated last acknowledgement finds no run and completes again.
    b.ack(0x4000);
    EXPECT_EQ(b.h.newLogLines(), Lines{"Programming Complete"} + kLoaderModeReportOfSeq2);
    EXPECT_EQ(b.h.sender.sent.size(), 3u);
}

TEST(ProgrammingRun, ShortLastReadKeepsThePreviousRecordsTail)
{
    RunBench b;
    b.start(50);
    b.ack(0x4000);
    b.ack(0x4000);
    // 50 = 2 * 24 + 2, so the third record has 2 new bytes and 22 kept from record 2, and still
    // goes out 24 bytes long.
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
        EXPECT_EQ(b.h.newLogLines(), Lines{c.before + path + c.after});
        EXPECT_EQ(b.h.sender.sent.size(), 1u);
        EXPECT_FALSE(b.h.timer.isActive());
        EXPECT_FALSE(b.fileOpen());
        EXPECT_TRUE(b.h.enabled("BProgram"));
    }
}

TEST(ProgrammingRun, CancellingTheDialogForgetsTheFileAndDisablesProgram)
{
    RunBench b;
    b.choose(b.files.counting(48));
    ASSERT_TRUE(b.h.enabled("BProgram"));
    b.choose(std::nullopt);
    EXPECT_EQ(b.h.screen.sourceText(), "");
    EXPECT_FALSE(b.h.state().FileSelected);
    EXPECT_FALSE(b.h.enabled("BProgram")) << "there is nothing to load";
    // Loader mode reported again leaves it so.
    b.h.click("Locate");
    b.h.answer(0, kUnit, 0x4000);
    EXPECT_FALSE(b.h.enabled("BProgram"));
}

TEST(ProgrammingRun, RecordGoesOutFiveTimesThenTheRunFails)
{
    RunBench b;
    b.start(48);
    // The first copy went out with the button; these two time-outs send copies 2 and 3 under
    // numbers 2 and 3.
    ASSERT_TRUE(b.h.timer.fire());
    ASSERT_TRUE(b.h.timer.fire());

    // Every copy has its own number: the first copy's acknowledgement is now late.
    UnitReply late;
    late.sequence = 1;
    late.type = 4;
    late.status = 0x4000;
    b.h.reply(late);
    EXPECT_EQ(b.h.newLogLines(), Lines{"**ERROR Out of Sequence Control PDU Seq: 1"});
    // The locate and three copies: the late acknowledgement did not release record 2.
    EXPECT_EQ(b.h.sender.sent.size(), 4u);

    ASSERT_TRUE(b.h.timer.fire());
    ASSERT_TRUE(b.h.timer.fire());
    EXPECT_EQ(
        std::vector<std::string>(b.h.sender.sent.begin() + 1, b.h.sender.sent.end()),
        (std::vector<std::string>{"5AA51A07000104" + kRecord1, "5AA51A07000204" + kRecord1, "5AA51A07000304" + kRecord1,
                                  "5AA51A07000404" + kRecord1, "5AA51A07000504" + kRecord1}));
    EXPECT_TRUE(b.h.newLogLines().empty());
    EXPECT_TRUE(b.progressShown());

    // The fifth copy is out, so this time-out ends the run instead of sending a sixth: five waits
    // of 500 ms, 2.5 s in all.
    ASSERT_TRUE(b.h.timer.fire());
    EXPECT_EQ(b.h.sender.sent.size(), 6u);
    EXPECT_EQ(b.h.newLogLines(), Lines{"FAILED - Comms Timeout Error Programming VEL"});
    // The commands follow the unit's stored status, loader mode.
    EXPECT_EQ(b.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
    EXPECT_TRUE(b.h.state().Captured);
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_FALSE(b.fileOpen());
    EXPECT_FALSE(b.progressShown());
}

TEST(ProgrammingRun, AcknowledgementReportingAFaultAbortsTheRun)
{
    const std::string report = "VEL ID:              1A07";
    struct Case {
        std::uint16_t status;
        Lines head;
        bool programEnabled;
    };
    // The bits as these cases show them: 0x1000 gives the loader-mode error, 0x0800 frame length,
    // 0x0200 framing, 0x0040 checksum and 0x0002 the missing record. Record errors are listed from
    // the highest bit down, so 0x0A42 gives four lines. Program is decided apart from the error,
    // by 0x4000: 0x4040 aborts the run yet leaves Program enabled, while 0x0040 does not.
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
        // Text that no unit would report, so a refresh of the field from the acknowledgement would
        // show.
        b.h.typeAddress("edited");
        b.ack(c.status);
        // Just the start is compared, up to the unit's ID, because the rest of the report varies
        // with the status.
        EXPECT_EQ(firstLines(b.h.newLogLines(), c.head.size()), c.head);
        EXPECT_EQ(b.h.sender.sent.size(), 2u);
        EXPECT_FALSE(b.h.timer.isActive());
        EXPECT_FALSE(b.fileOpen());
        EXPECT_FALSE(b.progressShown());
        EXPECT_TRUE(b.h.enabled("Locate"));
        EXPECT_EQ(b.h.enabled("BProgram"), c.programEnabled);
        // The address shown is left as it was.
        EXPECT_EQ(b.h.screen.addressText(), "edited");
    }
}

TEST(ProgrammingRun, AcknowledgementWithHarmlessBitsCountsAsAccepted)
{
    RunBench b;
    b.start(48);
    // 0x4100 is loader mode plus 0x0100, which is not among the bits that abort a run.
    b.ack(0x4100);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA51A07000204" + kRecord2);
    EXPECT_TRUE(b.h.newLogLines().empty());
    EXPECT_TRUE(b.h.timer.isActive());
}

TEST(ProgrammingRun, AcknowledgementOfAnotherRequestDoesNotReleaseTheNextRecord)
{
    RunBench b;
    b.start(48);
    // A type-4 answer carrying the number of a locate sent meanwhile does not
    // acknowledge the first record.
    b.h.operations().locate.LocateClick();
    // The record took number 1, so the locate takes 2 and becomes the latest request. The Locate
    // button is disabled during a run, so its handler is called directly.
    ASSERT_EQ(b.h.sender.sent.back(), "5AA50000000200");
    b.ack(0x4000);
    EXPECT_EQ(b.h.sender.sent.back(), "5AA50000000200");
    EXPECT_TRUE(b.fileOpen());
    EXPECT_TRUE(b.h.newLogLines().empty());
}

// The units every record request of the test went to, in order.
std::vector<std::string> recordDestinations(const RecordingSender& sender)
{
    std::vector<std::string> units;
    for (const std::string& request : sender.sent) {
        // Two hex digits make a byte: 4 digits for 5AA5, 4 for the unit and 4 for the number, so
        // the unit stands at 4 and the type at 12.
        if (request.substr(12, 2) == "04")
            units.push_back(request.substr(4, 4));
    }
    return units;
}

TEST(ProgrammingRun, RecordsGoToTheUnitTheRunStartedWithWhateverTheListShows)
{
    RunBench b;
    // 96 bytes make four records, so the run needs four acknowledgements to finish.
    b.start(4 * 24);

    // Another unit answers the record's number (a forger can do this): it is
    // reported and listed, but the list and the address stay on the run's unit.
    b.h.answer(4, {0x2B, 0x00}, 0x0000);
    EXPECT_EQ(b.h.newLogLines().front(), "VEL ID:              2B00");
    EXPECT_EQ(b.h.screen.entries(), (std::vector<std::string>{"1A07", "2B00"}));
    EXPECT_EQ(b.h.screen.listText(), "1A07");
    EXPECT_EQ(b.h.screen.addressText(), "192.168.1.20");
    // The other unit's answer did not use up the record's number: 1A07's own acknowledgement still
    // releases record 2.
    b.ack(0x4000);

    // The operator chooses 1A07 and then 2B00 from the drop-down; the
    // commands follow each choice.
    b.h.chooseEntry(0);
    b.h.chooseEntry(1);
    // 2B00 last reported status 0, so Program is missing here, while the run goes on with 1A07.
    EXPECT_EQ(b.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BErase BEraseEE BErasePRG CBIPaddr");
    b.ack(0x4000);
    ASSERT_TRUE(b.h.timer.fire()); // record 3 again
    b.ack(0x4000);
    b.ack(0x4000);

    EXPECT_EQ(b.h.newLogLines().front(), "Programming Complete");
    // Four records and one resend: 1, 2, 3, 3, 4.
    EXPECT_EQ(recordDestinations(b.h.sender), std::vector<std::string>(5, "1A07"));
    EXPECT_EQ(b.h.screen.listText(), "1A07") << "the completion reports the run's unit";
}

TEST(ProgrammingRun, FailedSendOfTheNextRecordEndsTheRun)
{
    RunBench b;
    b.start(48);
    b.h.sender.failWith = "Socket error # 101: Network is unreachable";
    b.ack(0x4000);
    EXPECT_EQ(b.h.newLogLines(),
              (Lines{"ERROR - Socket error # 101: Network is unreachable", "  Programming Aborted"}));
    // A send that fails while an acknowledgement is processed goes to the log, unlike a failed
    // capture request, which goes to the error box.
    EXPECT_TRUE(b.h.errors.messages.empty());
    EXPECT_FALSE(b.fileOpen());
    EXPECT_FALSE(b.h.timer.isActive());
    EXPECT_FALSE(b.progressShown());
    EXPECT_EQ(b.h.enabledCommands(), "Locate BLDR_Mode BResetVEL BProgram BErase BEraseEE BErasePRG CBIPaddr");
}

// A dropped file passes what the dialog's filter passes and must hold
// something to load; a size that is no multiple of 24 is taken with a warning.
TEST(ProgrammingRun, DroppedFilesAreCheckedAsTheDialogChecksThem)
{
    struct Case {
        const char* name;
        std::size_t size;
        bool taken;
        const char* line; // after the path; empty for none
    };
    // The extension is compared without regard to case and must come last. The fill is 24 less the
    // remainder: 50 leaves 2, so 22 bytes are filled in and 3 * 24 = 72 are sent. With 6 bytes, 18
    // are filled in and 24 sent, and there is no previous record to take them from.
    const Case cases[] = {
        {"image.cry", 48, true, ""},
        {"IMAGE.Cry", 48, true, ""},
        {"notes.txt", 6, false, " is not a *.cry file"},
        {"image.cry.bak", 48, false, " is not a *.cry file"},
        {"empty.cry", 0, false, " is empty"},
        {"odd.cry", 50, true,
         " is 50 bytes, not a multiple of 24: its last record is filled out with 22 bytes of the previous record's "
         "tail (72 bytes go on the wire)"},
        {"short.cry", 6, true,
         " is 6 bytes, not a multiple of 24: its last record is filled out with 18 bytes left in the record buffer "
         "(24 bytes go on the wire)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b;
        // A file is chosen first, so that a refused drop has something to keep.
        b.choose(b.files.counting(24));
        const std::string path = b.files.named(c.name, c.size);
        b.h.newLogLines();
        b.h.dropFile(path);
        const Lines expected =
            std::string(c.line).empty() ? Lines{} : Lines{(c.taken ? "" : "Drop refused: ") + path + c.line};
        EXPECT_EQ(b.h.newLogLines(), expected);
        EXPECT_EQ(b.h.screen.sourceText() == path, c.taken);
        EXPECT_EQ(b.h.enabled("BProgram"), true) << "a refused drop keeps the file chosen before";
    }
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
    // Declared before the harness, which is given its address, so it is destroyed after the
    // harness.
    CallLogTimer timer;
    ScreenHarness h(&timer);
    FirmwareFiles files;
    h.click("Locate");
    h.answer(0, kUnit, 0x4000);
    h.chooser.next = files.counting(48);
    h.click("BSource");

    timer.calls.clear();
    h.click("BProgram");
    // Stopping first ends any use the shared timer still had, such as a capture repeat, before the
    // run's handler replaces it.
    EXPECT_EQ(timer.calls, (std::vector<std::string>{"stop", "handler", "interval 500", "start"}));

    timer.calls.clear();
    h.answer(4, kUnit, 0x4000);
    EXPECT_EQ(timer.calls, (std::vector<std::string>{"stop", "interval 500", "start"}));

    // The handler stayed: the time-out resends the record just sent.
    timer.calls.clear();
    ASSERT_TRUE(timer.fire());
    // Number 3: the locate took 0, record 1 took 1 and record 2 took 2 when first sent.
    EXPECT_EQ(h.sender.sent.back(), "5AA51A07000304" + kRecord2);
    EXPECT_EQ(timer.calls, (std::vector<std::string>{"stop", "interval 500", "start"}));
}

} // namespace
