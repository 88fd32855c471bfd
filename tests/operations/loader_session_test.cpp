// The window's session on a fake screen: the operations, the reply entry and
// the handler of each control, with no widget in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_screen.h"
#include "firmware_image.h"
#include "hex_text.h"
#include "manual_clock.h"
#include "manual_timer.h"
#include "operations/loader_session.h"
#include "recording_seams.h"
#include "reply_builder.h"
#include "temporary_directory.h"

namespace {

using vel::Control;

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};
constexpr std::array<std::uint8_t, 2> kOther{0x2B, 0x00};

// The session as the window runs it: started, on a fake screen, with a
// manual timer and a recording socket.
struct SessionBench {
    SessionBench() { session.FormCreate(); }

    // A reply of `type` from `id` to the latest request.
    void answer(std::uint8_t type, std::array<std::uint8_t, 2> id, std::uint16_t status)
    {
        UnitReply reply;
        reply.sequence = session.state().channel.ControlSeq.lastIssued().value_or(0);
        reply.type = type;
        reply.id = id;
        reply.status = status;
        session.ProcessReply(reply.bytes(), reply.length);
    }

    // Locate VEL answered by `units` (not in loader mode), then Capture
    // Target of the first, answered in loader mode.
    void locateAndCapture(const std::vector<std::array<std::uint8_t, 2>>& units)
    {
        session.click(Control::Locate);
        for (const auto& unit : units)
            answer(0, unit, 0x0000);
        session.click(Control::CaptureTarget);
        answer(3, units.front(), 0x4000);
    }

    // Chooses a file of `bytes` with File; returns what its run sends.
    vel::test::Bytes chooseImage(const vel::test::Bytes& bytes)
    {
        vel::test::writeBytes(files / "image.cry", bytes);
        chooser.next = (files / "image.cry").string();
        session.chooseFile();
        return vel::test::recordsOf(bytes);
    }

    // The record requests sent so far: the unit each went to and its record.
    std::vector<std::string> recordRequests() const
    {
        std::vector<std::string> requests;
        for (const std::string& request : sender.sent) {
            if (request.substr(12, 2) == "04")
                requests.push_back(request.substr(4, 4) + " " + request.substr(14));
        }
        return requests;
    }

    FakeScreen screen;
    ManualTimer timer;
    ManualClock clock;
    RecordingSender sender;
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    RecordingUnitLocks locks;
    TemporaryDirectory files{"vel-session"};
    int runCommands = 0;
    vel::LoaderSession session{
        vel::SessionSeams{screen, screen, timer, sender, locks, chooser, errors, clock, [this] { ++runCommands; }}};
};

// What a run of `records` sends to unit `key`, one request per record.
std::vector<std::string> recordsTo(const std::string& key, const vel::test::Bytes& records)
{
    std::vector<std::string> requests;
    for (std::size_t offset = 0; offset < records.size(); offset += 24)
        requests.push_back(key + " " + vel::test::hexOf({records.data() + offset, 24}));
    return requests;
}

TEST(LoaderSession, StartsWithLocateAndCaptureOnlyAndAFreshCounter)
{
    SessionBench b;
    for (const auto& [control, enabled] : b.screen.enabledControls())
        EXPECT_EQ(enabled, control == Control::Locate || control == Control::CaptureTarget)
            << static_cast<int>(control);
    EXPECT_EQ(b.screen.enabledControls().size(), 11u) << "every control is set at startup";

    b.session.click(Control::Locate);
    EXPECT_EQ(b.sender.sent, std::vector<std::string>{"5AA50000000000"});
}

TEST(LoaderSession, LocateCaptureProgramRunsToCompletion)
{
    SessionBench b;
    b.locateAndCapture({kUnit});
    EXPECT_EQ(b.screen.entries(), std::vector<std::string>{"1A07"});
    EXPECT_EQ(b.screen.addressText(), "192.168.1.20");
    EXPECT_TRUE(b.session.state().Captured);
    EXPECT_EQ(b.session.selectedUnit(), kUnit);

    const vel::test::Bytes records = b.chooseImage(vel::test::randomBytes(2 * 24 + 5, 7));
    EXPECT_TRUE(b.screen.enabled(Control::Program));
    b.session.click(Control::Program);
    EXPECT_TRUE(b.session.operations().run.FileOpen());
    EXPECT_FALSE(b.screen.enabled(Control::Program)) << "a run disables its own command";
    for (int ack = 0; ack < 3; ++ack)
        b.answer(4, kUnit, 0x4000);

    EXPECT_EQ(b.recordRequests(), recordsTo("1A07", records));
    EXPECT_FALSE(b.session.operations().run.FileOpen());
    EXPECT_FALSE(b.timer.isActive());
    EXPECT_TRUE(b.screen.enabled(Control::Program));
    EXPECT_NE(std::find(b.screen.log().begin(), b.screen.log().end(), "Programming Complete"), b.screen.log().end());
    EXPECT_EQ(b.runCommands, 2) << "Capture Target and Program each told the screen";
    EXPECT_TRUE(b.errors.messages.empty());
}

// The run keeps the unit it started with while reports of another unit and
// the operator's typing change what the list names.
TEST(LoaderSession, RunStaysWithItsUnitWhateverTheListNames)
{
    SessionBench b;
    b.locateAndCapture({kUnit, kOther});
    const vel::test::Bytes records = b.chooseImage(vel::test::randomBytes(3 * 24, 5));
    b.session.click(Control::Program);

    b.answer(4, kOther, 0x0000);
    EXPECT_EQ(b.screen.listText(), "1A07") << "another unit's report leaves the list on the run's unit";
    b.answer(4, kUnit, 0x4000);
    b.session.targetListEdited(u"2B", false);
    ASSERT_TRUE(b.timer.fire()); // record 2 again
    b.answer(4, kUnit, 0x4000);
    b.session.targetListEdited(u"2B00", true);
    b.answer(4, kUnit, 0x4000);

    std::vector<std::string> expected = recordsTo("1A07", records);
    expected.insert(expected.begin() + 2, expected[1]);
    EXPECT_EQ(b.recordRequests(), expected);
    EXPECT_FALSE(b.session.operations().run.FileOpen());
}

// A send that fails in a click or in a timer handler reaches the error box;
// the session goes on.
TEST(LoaderSession, SendErrorsOfClicksAndTimerHandlersGoToTheErrorBox)
{
    SessionBench b;
    b.session.click(Control::Locate);
    b.answer(0, kUnit, 0x0000);
    b.session.click(Control::CaptureTarget);
    b.sender.failWith = "Socket error # 101: Network is unreachable";
    ASSERT_TRUE(b.timer.fire());
    b.session.click(Control::StopCapture);
    b.session.click(Control::Locate);
    EXPECT_EQ(b.errors.messages, std::vector<std::string>(2, "Socket error # 101: Network is unreachable"));

    b.sender.failWith.reset();
    b.session.click(Control::Locate);
    EXPECT_EQ(b.sender.sent.back().substr(12, 2), "00");
}

} // namespace

TEST(LoaderSession, AbortRunEndsARunAsCaptureTargetsAbortDoesAndIsHarmlessWithoutOne)
{
    SessionBench b;
    b.locateAndCapture({kUnit});
    b.chooseImage(vel::test::randomBytes(3 * 24, 7));
    const std::size_t logged = b.screen.log().size();
    const std::size_t sent = b.sender.sent.size();
    b.session.abortRun();
    EXPECT_EQ(b.screen.log().size(), logged) << "no run, nothing to say";

    b.session.click(Control::Program);
    b.answer(4, kUnit, 0x4000);
    ASSERT_FALSE(b.locks.held.empty());
    const int runCommands = b.runCommands;
    b.session.abortRun();
    EXPECT_EQ(b.screen.log().back(), "  Programming Aborted");
    EXPECT_EQ(b.screen.log().size(), logged + 2) << "Programming from, then the abort line";
    EXPECT_FALSE(b.session.operations().run.FileOpen());
    EXPECT_FALSE(b.timer.isActive());
    EXPECT_TRUE(b.locks.held.empty());
    EXPECT_TRUE(b.screen.enabled(Control::Program)) << "from the unit's last status: loader mode";
    EXPECT_EQ(b.runCommands, runCommands + 1) << "the screen is told";
    EXPECT_EQ(b.sender.sent.size(), sent + 2) << "the two records, nothing for the abort";
}
