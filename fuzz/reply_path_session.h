#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "checking_sender.h"
#include "fake_window.h"
#include "manual_clock.h"
#include "manual_timer.h"
#include "operations/operations.h"
#include "recording_seams.h"
#include "reply_builder.h"
#include "ui/guarded_timer.h"

// The firmware files a session can choose: one of 5 full records and a
// short sixth, and an empty one.
struct FirmwareFiles {
    FirmwareFiles();
    ~FirmwareFiles();
    std::filesystem::path full;
    std::filesystem::path empty;
    std::filesystem::path missing;
    // What a run of `full` sends: the short last read keeps the previous
    // record's tail.
    std::vector<vel::Record> records;
};

// The operations and the dispatcher on a fake window, with a manual timer and
// a checking sender, driven as the window drives them: clicks only on enabled
// controls, a send error of a click or a timer handler shown in the error
// box, an error while a reply is processed logged.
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

    vel::LoaderState state;
    ManualTimer timer;
    ManualClock clock;
    RecordingErrorBox errors;
    vel::GuardedTimer guardedTimer{timer, errors};
    CheckingSender sender;
    ScriptedFileChooser chooser;
    RecordingUnitLocks unitLocks;
    FakeWindow window{state};
    vel::Operations ops;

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
        std::array<bool, FakeWindow::kControlCount> enabled;
        bool captured;
        bool fileSelected;
        bool fileOpen;
        std::size_t logLines;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;

    template <typename Handler> void guarded(Handler handler);

    const FirmwareFiles& files_;
    vel::DatagramBuffer receiveBuffer_{};
};
