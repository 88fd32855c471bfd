#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "checking_sender.h"
#include "fake_screen.h"
#include "firmware_image.h"
#include "manual_clock.h"
#include "manual_timer.h"
#include "operations/loader_session.h"
#include "recording_seams.h"
#include "reply_builder.h"
#include "temporary_directory.h"

// The firmware files a session can choose: one of 5 full records and a
// short sixth, and an empty one.
struct FirmwareFiles {
    FirmwareFiles();
    TemporaryDirectory directory{"vel-fuzz"};
    std::filesystem::path full;
    std::filesystem::path empty;
    std::filesystem::path missing;
    // What a run of `full` sends: the short last read keeps the previous
    // record's tail.
    vel::test::Bytes records;
};

// The window's session on a fake screen, with a manual timer and a checking
// sender, driven as the window drives it: clicks only on enabled controls.
class ReplyPathSession {
public:
    enum class Start { NoTarget, UnitsListed, CaptureRunning, ProgrammingRun, EraseWaiting };

    explicit ReplyPathSession(const FirmwareFiles& files);

    // Brings the session into `start` with well-formed replies.
    void enter(Start start);

    // A datagram of any length arriving on the socket: an empty one is not
    // handed on, a long one is cut to the receive buffer, whose tail keeps
    // what earlier datagrams left.
    void receive(const std::vector<std::uint8_t>& datagram);

    // A click on `control`, when it is enabled.
    void click(vel::Control control);
    // The operator's changes of the target list: an entry chosen (none when
    // the list is empty), or typed text.
    void chooseEntry(std::size_t index);
    void typeListText(const std::string& text);
    void typeAddress(const std::string& text);
    // File: the dialog answers with `path`, or is cancelled.
    void chooseFile(const std::optional<std::filesystem::path>& path);
    // The supervision timer's interval passes, and so does the time that
    // limits the log lines about short datagrams.
    void fireTimer()
    {
        clock.advance(std::chrono::milliseconds(500));
        timer.fire();
    }

    // A reply of `type` from the selected unit (or `id`) to the latest request.
    void answer(std::uint8_t type, std::uint16_t status);
    void answerFrom(std::array<std::uint8_t, 2> id, std::uint8_t type, std::uint16_t status);

    // Checks the invariants that hold between any two events.
    void checkInvariants() const;

    ManualTimer timer;
    ManualClock clock;
    RecordingErrorBox errors;
    CheckingSender sender;
    ScriptedFileChooser chooser;
    RecordingUnitLocks unitLocks;
    FakeScreen window;
    vel::LoaderSession session;
    const vel::LoaderState& state;
    vel::Operations& ops;

private:
    // What a reply may change, to compare before and after.
    struct Snapshot {
        std::uint16_t nextSequence;
        bool issuedAny;
        vel::TargetId currentTarget;
        std::vector<std::string> entries;
        std::string listText;
        bool timerActive;
        int timerInterval;
        std::size_t sends;
        FakeScreen::EnabledControls enabled;
        bool captured;
        bool fileSelected;
        bool fileOpen;
        std::size_t logLines;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;

    const FirmwareFiles& files_;
    vel::DatagramBuffer receiveBuffer_{};
};
