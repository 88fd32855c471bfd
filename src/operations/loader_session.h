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
    // File, the target list changed by the operator, a file dropped.
    void chooseFile();
    void targetListChanged();
    void fileDropped(const std::string& path);

    // Every datagram the receive thread takes in, on the UI thread.
    void ProcessReply(const DatagramBuffer& buffer, std::size_t length);
    void reportReceiveError(const std::string& message);

    // Ends a programming run still going as Capture Target does: the abort
    // line, the file closed, the unit's lock released and the commands set
    // from its last status.  Nothing happens when no run is going.
    void abortRun();

    // The window closes: a run still going is aborted, the timer stopped.
    void closeWindow();

    // The unit the target list's text names; none when it names none.
    std::optional<TargetId> selectedUnit() const;

    LoaderState& state() { return state_; }
    const LoaderState& state() const { return state_; }
    Operations& operations() { return operations_; }
    const Operations& operations() const { return operations_; }

private:
    template <typename Handler> void guarded(Handler handler);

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
