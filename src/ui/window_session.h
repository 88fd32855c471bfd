#pragma once

#include <QString>

#include <memory>

#include "net/datagram_sender.h"
#include "operations/error_box.h"
#include "operations/loader_session.h"
#include "operations/monotonic_clock.h"
#include "operations/supervision_timer.h"
#include "operations/unit_locker.h"
#include "ui/loader_window.h"
#include "ui/session_record.h"
#include "ui/unit_lock_files.h"

namespace vel {

// The program's half beside the window's widgets, connected to one window:
// the session (state, operations, the controls' handlers) and the session's
// record, which the window's log and the error box write into.  The shell
// owns one; a test that builds a window alone builds one beside it.  Once
// it is gone the window is no longer used (the shell destroys the window
// first).  A null clock or `unitLocks` means the steady clock or the host's
// lock files.
class WindowSession {
public:
    WindowSession(LoaderWindow& window, DatagramSender& endpoint, SupervisionTimer& timer,
                  MonotonicClock* clock = nullptr, UnitLocker* unitLocks = nullptr);

    // Records every log entry in a new session file in `directory` (none
    // when empty) from now on; an empty text, or why the session is not
    // recorded (which the window's `reportNoSessionRecord` then logs).
    QString startSessionRecord(const QString& directory);
    // The session's record; null when it was not started.
    SessionRecord* record() { return record_.get(); }

    LoaderSession& session() { return session_; }
    // The window's error box, each text noted in the record first.
    ErrorBox& errorBox() { return errorBox_; }

private:
    LoaderWindow& window_;
    SteadyClock steadyClock_;
    UnitLockFiles ownUnitLocks_;
    NotingErrorBox errorBox_;
    LoaderSession session_;
    std::unique_ptr<SessionRecord> record_;
};

} // namespace vel
