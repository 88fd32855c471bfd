// The programming run as a state machine: each state it can be in against
// each event that can reach it, with the phase, the log lines, the timer and
// the unit's lock that follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "operations/programming_run.h"
#include "screen_harness.h"
#include "temporary_directory.h"

namespace {

using vel::RunPhase;

// The harness compares whole identifiers, so these two bytes are the unit listed as 1A07 and the
// two below the one listed as 2B00.
constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};
constexpr std::array<std::uint8_t, 2> kOther{0x2B, 0x00};
// One failure text serves every row that makes a send fail; it is expected in the error box or,
// after "ERROR - ", in the log, depending on which event ran into it.
constexpr const char* kSendError = "Socket error # 105: No buffer space available";
// Only the opening line of a unit's report is given here, because the comparison stops after the
// expected lines.
const Lines kReport{"VEL ID:              1A07"};
const Lines kOtherReport{"VEL ID:              2B00"};

// The states are reached by playing real clicks, answers and time-outs through Bench::enter, not
// by setting fields, so a change to an earlier transition also moves the rows that start later.
enum class Start {
    Idle,        // 1A07 and 2B00 listed, 1A07 in loader mode and selected, a file of 3 records chosen
    FirstRecord, // Program pressed: record 1, copy 1 out
    SecondCopy,  // record 2 out twice
    LastRecord,  // record 3, copy 1 out
    Complete,    // the last record acknowledged
    Failed,      // the fifth time-out of record 1
    Aborted,     // abortRun while record 1 waited
};

// One window with its files, brought to a chosen state. Each row builds a new one, so no lock, log
// line or sequence number carries over from row to row.
struct Bench {
    explicit Bench(Start start)
    {
        // Locate has to come first: it issues the header number that the two answers carry, and a
        // reply before the first header would be out of sequence.
        h.click("Locate");
        h.answer(0, kUnit, 0x4000);
        h.answer(0, kOther, 0x0000);
        h.chooseEntry(0);
        // A record is 24 bytes, so 72 bytes make three records: enough for a first, a middle and a
        // last one.
        path = file("image.cry", 3 * 24);
        h.chooser.next = path;
        h.click("BSource");
        enter(start);
        // Reading the log here discards the lines of the set-up, and the count below does the same
        // for requests. Both must follow enter(), or a row would see what its start state wrote
        // and sent.
        h.newLogLines();
        sentBefore = h.sender.sent.size();
    }

    // Writes a file of the given size and returns its path. The stream is a temporary that closes
    // at the end of its statement, so the bytes are on disk before the path is used.
    std::string file(const char* name, std::size_t size)
    {
        const std::filesystem::path p = dir / name;
        std::ofstream(p, std::ios::binary) << std::string(size, '\x11');
        return p.string();
    }

    // Plays the run forward from Idle. An acknowledgement moves on to the next record at copy 1; a
    // time-out repeats the same record with the next copy number.
    void enter(Start start)
    {
        if (start == Start::Idle)
            return;
        h.click("BProgram");
        switch (start) {
        // The acknowledgement of record 1 sends record 2, copy 1; the time-out then sends copy 2.
        case Start::SecondCopy:
            ack();
            h.timer.fire();
            break;
        case Start::LastRecord:
            ack();
            ack();
            break;
        case Start::Complete:
            ack();
            ack();
            ack();
            break;
        // Time-outs one to four send copies 2 to 5 of record 1; the fifth finds no copy left to
        // send and fails the run.
        case Start::Failed:
            for (int i = 0; i < 5; ++i)
                h.timer.fire();
            break;
        case Start::Aborted: h.session().abortRun(); break;
        // FirstRecord needs nothing beyond the click on Program.
        default: break;
        }
    }

    // Reply type 4 acknowledges a program record. The default status 0x4000 is an accepted one;
    // rows pass another status to have the record refused.
    void ack(std::uint16_t status = 0x4000) { h.answer(4, kUnit, status); }
    const vel::ProgrammingRun& run() { return h.operations().run; }
    // Requests sent by the event alone, counted from the end of the set-up.
    std::size_t sent() const { return h.sender.sent.size() - sentBefore; }

    // Declared before the harness and therefore destroyed after it, so the directory outlives the
    // window whose run may still have a file from it open.
    TemporaryDirectory dir{"vel-run-states"};
    ScreenHarness h;
    std::string path;
    std::size_t sentBefore = 0;
};

// One transition: the start state, the event, and what must hold afterwards. The last two fields
// have defaults that suit most rows; a row that sets errorBoxShown must also spell out
// listOnRunUnit, since the values are positional.
struct Row {
    const char* name;
    Start start;
    std::function<void(Bench&)> event;
    RunPhase phase;
    // The record waited for and its copy, while waiting.
    int record;
    int copy;
    // The log lines the event writes, from the first (a unit's report: its first line).
    std::function<Lines(Bench&)> lines;
    // The timer may belong to a new command: Capture Target and Erase abort the run, yet the timer
    // runs on afterwards.
    bool timerRunning;
    // Whether 1A07 is locked after the event, by the run or by the command that replaced it.
    bool unitHeld;
    // A send that fails does not count: a time-out whose resend fails moves to copy 2 with 0
    // requests here.
    std::size_t requestsSent;
    // While waiting: the list names the run's unit (the operator may choose another).
    bool listOnRunUnit = true;
    // The event's error goes to the error box (the row's lines check its text).
    bool errorBoxShown = false;
};

Lines none(Bench&) { return {}; }
// For lines that do not depend on the Bench. The lambda keeps its own copy, since the argument is
// gone by the time the row is run.
std::function<Lines(Bench&)> just(Lines lines)
{
    return [lines](Bench&) { return lines; };
}

// The acknowledgement itself is accepted; it is the send of record 2 that fails, which aborts the
// run and is logged.
void ackWithSendError(Bench& b)
{
    b.h.sender.failWith = kSendError;
    b.ack();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper on failure; the row's
// checks still run.
void timeOutWithSendError(Bench& b)
{
    b.h.sender.failWith = kSendError;
    ASSERT_TRUE(b.h.timer.fire());
}

void lateAck(Bench& b)
{
    // The answer to the last copy sent, as a unit sends it late or twice.
    b.h.reply(ReplyOf(b.h.lastSequence(), 4, kUnit, 0x4000));
}

// Record and copy are 0 in rows that do not end in Waiting, where they are not compared.
const Row kRows[] = {
    // Idle: a stray acknowledgement still logs "Programming Complete" and reports the unit.
    {"idle, acknowledgement", Start::Idle, [](Bench& b) { b.ack(); }, RunPhase::Idle, 0, 0,
     just(Lines{"Programming Complete"} + kReport), false, false, 0},
    {"idle, time-out", Start::Idle, [](Bench& b) { b.h.timer.fire(); }, RunPhase::Idle, 0, 0, none, false, false, 0},
    {"idle, Program", Start::Idle, [](Bench& b) { b.h.click("BProgram"); }, RunPhase::Waiting, 1, 1,
     [](Bench& b) { return Lines{"Programming from " + b.path}; }, true, true, 1},
    {"idle, Program whose first send fails", Start::Idle,
     [](Bench& b) {
         // The failure is set before the click, so it meets the very first record: the run is
         // aborted, its unit is released and the error goes to the box.
         b.h.sender.failWith = kSendError;
         b.h.click("BProgram");
     },
     RunPhase::Aborted, 0, 0,
     [](Bench& b) {
         // The lines function is called after the event, which lets a row check the text of the
         // error box here as well.
         EXPECT_EQ(b.h.errors.messages, std::vector<std::string>{kSendError});
         return Lines{"Programming from " + b.path, "  Programming Aborted"};
     },
     false, false, 0, true, true},
    {"idle, Program whose first read fails", Start::Idle,
     [](Bench& b) {
         // A directory can be chosen as the source but not read, so the run ends at its first
         // read, before any request goes out. Error 21 is "Is a directory" on Linux.
         std::filesystem::create_directory(b.dir / "folder.cry");
         b.h.chooser.next = (b.dir / "folder.cry").string();
         b.h.click("BSource");
         b.h.click("BProgram");
     },
     RunPhase::Aborted, 0, 0,
     [](Bench& b) {
         const std::string name = (b.dir / "folder.cry").string();
         EXPECT_EQ(b.h.errors.messages,
                   std::vector<std::string>{"I/O error 21 reading \"" + name + "\": Is a directory"});
         return Lines{};
     },
     false, false, 0, true, true},
    {"idle, a *.CRY file dropped", Start::Idle, [](Bench& b) { b.h.dropFile(b.file("other.CRY", 48)); }, RunPhase::Idle,
     0, 0, none, false, false, 0},

    // Waiting for record 1, copy 1.
    {"waiting, acknowledgement", Start::FirstRecord, [](Bench& b) { b.ack(); }, RunPhase::Waiting, 2, 1, none, true,
     true, 1},
    {"waiting, a stale acknowledgement", Start::FirstRecord, [](Bench& b) { b.h.reply(ReplyOf(0, 4, kUnit, 0x4000)); },
     RunPhase::Waiting, 1, 1, just({"**ERROR Out of Sequence Control PDU Seq: 0"}), true, true, 0},
    {"waiting, an answer carrying the number of a Locate sent meanwhile", Start::FirstRecord,
     [](Bench& b) {
         // Locate takes a newer header number, and the answer then carries that number instead of
         // the record's. The run must not count it as its acknowledgement: it stays at record 1,
         // and the one request is the Locate.
         b.h.operations().locate.LocateClick();
         b.ack();
     },
     RunPhase::Waiting, 1, 1, none, true, true, 1},
    {"waiting, another unit's report with the record's number", Start::FirstRecord,
     [](Bench& b) { b.h.answer(4, kOther, 0x0000); }, RunPhase::Waiting, 1, 1, just(kOtherReport), true, true, 0},
    {"waiting, time-out", Start::FirstRecord, [](Bench& b) { b.h.timer.fire(); }, RunPhase::Waiting, 1, 2, none, true,
     true, 1},
    {"waiting, time-out whose resend fails", Start::FirstRecord, timeOutWithSendError, RunPhase::Waiting, 1, 2, none,
     true, true, 0},
    {"waiting, acknowledgement whose next send fails", Start::FirstRecord, ackWithSendError, RunPhase::Aborted, 0, 0,
     just({std::string("ERROR - ") + kSendError, "  Programming Aborted"}), false, false, 0},
    {"waiting, acknowledgement not in loader mode", Start::FirstRecord, [](Bench& b) { b.ack(0x1000); },
     RunPhase::Failed, 0, 0, just(Lines{"ERROR - System not in Loader Mode", "  Programming Aborted"} + kReport), false,
     false, 0},
    {"waiting, acknowledgement with a record error", Start::FirstRecord, [](Bench& b) { b.ack(0x4040); },
     RunPhase::Failed, 0, 0,
     just(Lines{"ERROR - Error during Programming", "  record checksum error", "  Programming Aborted"} + kReport),
     false, false, 0},
    {"waiting, Capture Target", Start::FirstRecord, [](Bench& b) { b.h.click("BLDR_Mode"); }, RunPhase::Aborted, 0, 0,
     just({"  Programming Aborted"}), true, true, 1},
    {"waiting, Stop Capture", Start::FirstRecord, [](Bench& b) { b.h.click("StopCapture"); }, RunPhase::Waiting, 1, 1,
     none, true, true, 0},
    {"waiting, Program", Start::FirstRecord, [](Bench& b) { b.h.click("BProgram"); }, RunPhase::Waiting, 1, 1,
     [](Bench& b) {
         // Program during a run ends the old run first and then starts again from record 1, hence
         // two lines in this order and one new request.
         return Lines{"  Programming Aborted", "Programming from " + b.path};
     },
     true, true, 1},
    {"waiting, Erase", Start::FirstRecord, [](Bench& b) { b.h.click("BErase"); }, RunPhase::Aborted, 0, 0,
     just({"  Programming Aborted"}), true, true, 1},
    {"waiting, another unit chosen from the list", Start::FirstRecord, [](Bench& b) { b.h.chooseEntry(1); },
     RunPhase::Waiting, 1, 1, none, true, true, 0, false},
    {"waiting, File", Start::FirstRecord,
     [](Bench& b) {
         // The chooser does offer another file, but a run keeps its source: the choice is refused
         // with a line that names the file being loaded.
         b.h.chooser.next = b.file("other.cry", 24);
         b.h.click("BSource");
     },
     RunPhase::Waiting, 1, 1,
     [](Bench& b) { return Lines{"File not changed: programming from " + b.path + " is under way"}; }, true, true, 0},
    {"waiting, a file dropped", Start::FirstRecord, [](Bench& b) { b.h.dropFile(b.file("other.cry", 24)); },
     RunPhase::Waiting, 1, 1,
     [](Bench& b) { return Lines{"File not changed: programming from " + b.path + " is under way"}; }, true, true, 0},
    {"waiting, closing or a stop signal", Start::FirstRecord, [](Bench& b) { b.h.session().closeWindow(); },
     RunPhase::Aborted, 0, 0, just({"  Programming Aborted: the window was closed"}), false, false, 0},
    {"waiting, abortRun", Start::FirstRecord, [](Bench& b) { b.h.session().abortRun(); }, RunPhase::Aborted, 0, 0,
     just({"  Programming Aborted"}), false, false, 0},

    // Waiting for record 2, copy 2; and for the last record.
    {"second copy, time-out", Start::SecondCopy, [](Bench& b) { b.h.timer.fire(); }, RunPhase::Waiting, 2, 3, none,
     true, true, 1},
    {"second copy, acknowledgement", Start::SecondCopy, [](Bench& b) { b.ack(); }, RunPhase::Waiting, 3, 1, none, true,
     true, 1},
    {"last record, acknowledgement", Start::LastRecord, [](Bench& b) { b.ack(); }, RunPhase::Complete, 0, 0,
     just(Lines{"Programming Complete"} + kReport), false, false, 0},

    // Ended.  The repeat of a completion completes again; the late answer to
    // a run that failed or was aborted is the unit's report only.
    {"complete, repeated acknowledgement", Start::Complete, lateAck, RunPhase::Complete, 0, 0,
     just(Lines{"Programming Complete"} + kReport), false, false, 0},
    {"failed, late acknowledgement", Start::Failed, lateAck, RunPhase::Failed, 0, 0, just(kReport), false, false, 0},
    {"aborted, repeated acknowledgement", Start::Aborted, lateAck, RunPhase::Aborted, 0, 0, just(kReport), false, false,
     0},
    {"failed, time-out", Start::Failed, [](Bench& b) { b.h.timer.fire(); }, RunPhase::Failed, 0, 0, none, false, false,
     0},
    {"failed, Program", Start::Failed, [](Bench& b) { b.h.click("BProgram"); }, RunPhase::Waiting, 1, 1,
     [](Bench& b) { return Lines{"Programming from " + b.path}; }, true, true, 1},
    {"aborted, closing", Start::Aborted, [](Bench& b) { b.h.session().closeWindow(); }, RunPhase::Aborted, 0, 0, none,
     false, false, 0},
};

// Runs each row on its own Bench: event first, then phase, progress, log, timer, lock and
// requests. SCOPED_TRACE puts the row's name into any failure, as all rows share these checks.
TEST(RunStateMachine, EveryStateAgainstEveryEvent)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Bench b(row.start);
        row.event(b);
        // The send failure is meant for the event alone.
        b.h.sender.failWith.reset();
        EXPECT_EQ(b.run().phase(), row.phase);
        if (row.phase == RunPhase::Waiting) {
            // The run counts acknowledged records, and the one it waits for is the next: after the
            // first acknowledgement 1 + 1 gives record 2.
            EXPECT_EQ(b.run().progress().acknowledged + 1, static_cast<std::uint64_t>(row.record));
            EXPECT_EQ(b.run().copy(), row.copy);
            // Also guards the rows that choose or drop another file during the run: the field must
            // still show the first one.
            EXPECT_EQ(b.h.screen.sourceText(), b.path) << "the File field names the file being loaded";
            if (row.listOnRunUnit) {
                EXPECT_EQ(b.h.screen.listText(), "1A07") << "the list stays on the run's unit";
            }
        }
        const Lines expected = row.lines(b);
        // Cut to the expected length, so that a row can name a report by its first line.
        EXPECT_EQ(firstLines(b.h.newLogLines(), expected.size()), expected);
        EXPECT_EQ(b.h.timer.isActive(), row.timerRunning);
        EXPECT_EQ(b.h.unitLocks.held.contains(kUnit), row.unitHeld);
        EXPECT_EQ(b.sent(), row.requestsSent);
        // The session's own view of the run must agree with the phase: active while Waiting and in
        // no other phase.
        EXPECT_EQ(b.h.session().runActive(), row.phase == RunPhase::Waiting);
        EXPECT_EQ(b.h.errors.messages.size(), row.errorBoxShown ? 1u : 0u);
    }
}

// A copy whose send fails is lost like one the network drops: the next
// time-outs resend it, and the fifth fails the run as any time-out does.
TEST(RunStateMachine, ResendsThatFailCountAsLostCopies)
{
    // Copy 1 went out while the bench was set up.
    Bench b(Start::FirstRecord);
    b.h.sender.failWith = kSendError;
    // Three time-outs try copies 2, 3 and 4, and each send fails; the run keeps waiting and its
    // timer keeps running.
    for (int timeout = 1; timeout < 4; ++timeout)
        ASSERT_TRUE(b.h.timer.fire());
    b.h.sender.failWith.reset();
    // The fourth time-out sends copy 5, the only one that gets through after copy 1, so sent() is
    // 1.
    ASSERT_TRUE(b.h.timer.fire());
    EXPECT_EQ(b.sent(), 1u) << "the fourth resend goes out";
    EXPECT_EQ(b.run().copy(), 5);
    ASSERT_TRUE(b.h.timer.fire());
    // This compares the whole log, so the three failed resends must have written no line of their
    // own.
    EXPECT_EQ(b.h.newLogLines(), Lines{"FAILED - Comms Timeout Error Programming VEL"});
    EXPECT_EQ(b.run().phase(), RunPhase::Failed);
    EXPECT_FALSE(b.h.unitLocks.held.contains(kUnit));
    EXPECT_TRUE(b.h.errors.messages.empty());
}

// An erase whose send fails leaves no erase going: its unit is free again.
TEST(RunStateMachine, EraseWhoseSendFailsReleasesItsUnit)
{
    Bench b(Start::Idle);
    b.h.sender.failWith = kSendError;
    b.h.click("BErase");
    // The error is shown once in the box, and neither the lock nor the timer may stay behind, or
    // the unit would look busy with an erase that never left.
    EXPECT_EQ(b.h.errors.messages, std::vector<std::string>{kSendError});
    EXPECT_FALSE(b.h.unitLocks.held.contains(kUnit));
    EXPECT_FALSE(b.h.timer.isActive());
}

} // namespace
