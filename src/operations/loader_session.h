#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "net/datagram_sender.h"
#include "operations/command_controls.h"
#include "operations/error_box.h"
#include "operations/file_chooser.h"
#include "operations/guarded_timer.h"
#include "operations/loader_state.h"
#include "operations/monotonic_clock.h"
#include "operations/operations.h"
#include "operations/operator_window.h"
#include "operations/supervision_timer.h"
#include "operations/unit_locker.h"

namespace vel {

// What a session works through: the screen it shows on, and the timer,
// socket, locks, file dialog, error box and clock of the program.
struct SessionSeams {
    OperatorWindow& window;
    CommandControls& controls;
    SupervisionTimer& timer;
    DatagramSender& endpoint;
    UnitLocker& locks;
    FileChooser& fileChooser;
    ErrorBox& errorBox;
    const MonotonicClock& clock;
    // Called after each command that may start or abort a programming run,
    // even when it fails part-way; may be empty.
    std::function<void()> runCommandDone;
};

// The window's rules without its widgets: the state, the operations wired to
// one context, the entry for every received datagram and the handler of each
// control.  An error raised by a control's handler or a timer handler is
// shown in the error box; one raised while a reply is processed is logged.
class LoaderSession {
public:
    explicit LoaderSession(SessionSeams seams);

    // The startup reset: no unit captured, listed or targeted, no file
    // chosen, a fresh counter, and the controls in their initial state.
    void FormCreate();

    // The operator pressed `control` (for Modify IP Address: after its check
    // mark changed).  AddressEdit has no handler.
    void click(Control control);
    // File, a file dropped.
    void chooseFile();
    void fileDropped(const std::string& path);
    // What the window's fields show whenever it changes, by the operator or
    // an accessibility tool, with no handler run: the target list's text and
    // whether an entry (the one with that text) is selected, the address
    // field's text, the address box's check mark.
    void targetListChanged(std::u16string text, bool entrySelected);
    void addressEdited(std::string text) { state_.AddressText = std::move(text); }
    void addressBoxToggled(bool checked) { state_.AddressChecked = checked; }
    // The operator changed the target list: the change, then its handler.
    void targetListEdited(std::u16string text, bool entrySelected);

    // Ends a programming run as Capture Target does, with its abort line;
    // nothing when no run is going.
    void abortRun();
    // The run's records acknowledged and in all; whether it is loading.
    ProgrammingRun::Progress runProgress() const { return operations_.run.progress(); }
    bool runActive() const { return operations_.run.FileOpen(); }

    // Every datagram the receive thread takes in, on the UI thread.
    void ProcessReply(const DatagramBuffer& buffer, std::size_t length);
    void reportReceiveError(const std::string& message);

    // The window closes, or a stop signal closes it: a run still going is
    // aborted with its line, the timer stopped.  Again later, nothing more.
    void closeWindow();

    // The unit the target list's text names; none when it names none.
    std::optional<TargetId> selectedUnit() const;

    LoaderState& state() { return state_; }
    const LoaderState& state() const { return state_; }
    Operations& operations() { return operations_; }
    const Operations& operations() const { return operations_; }

private:
    template <typename Handler> void guarded(Handler handler);
    // A command that may start or abort a run; the screen follows the run after.
    template <typename Command> void runCommand(Command command);

    OperatorWindow& window_;
    CommandControls& controls_;
    ErrorBox& errorBox_;
    std::function<void()> runCommandDone_;
    GuardedTimer timer_;
    LoaderState state_;
    OperationContext context_;
    Operations operations_;
};

} // namespace vel
