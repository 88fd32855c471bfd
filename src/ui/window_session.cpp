/*
 * Joins one window to its session and, on request, to a session record on disk. Error box texts
 * pass through a lambda that copies them into the record while there is one.
 */
#include "ui/window_session.h"

#include "ui/session_files.h"

namespace vel {

// The own clock, own locks and error box are declared before `session_`, so they are built before
// it is handed them and destroyed after it.
WindowSession::WindowSession(LoaderWindow& window, DatagramSender& endpoint, SupervisionTimer& timer,
                             MonotonicClock* clock, UnitLocker* unitLocks)
    : window_(window), errorBox_(window.errorBox(),
                                 [this](const std::string& message) {
                                     // Null until `startSessionRecord` succeeds, so it is tested
                                     // at each message.
                                     if (record_)
                                         record_->append("Error box: " + message);
                                 }),
      // The progress bar follows a command that starts or aborts a run at
      // once, even when a send fails part-way.
      session_(SessionSeams{window, window, timer, endpoint, unitLocks ? *unitLocks : ownUnitLocks_,
                            window.fileChooser(), errorBox_, clock ? *clock : steadyClock_,
                            [&window] { window.followRun(); }})
{
    window.connectSession(session_);
}

QString WindowSession::startSessionRecord(const QString& directory)
{
    if (directory.isEmpty())
        return QStringLiteral("neither XDG_STATE_HOME nor HOME names a folder");
    NewSessionFile opened = OpenNewSessionFile(directory);
    // On failure `record_` is left untouched.
    if (!opened.file)
        return opened.error;
    LoaderWindow& window = window_;
    record_ = std::make_unique<SessionRecord>(std::move(opened.file),
                                              [&window](const QString& reason) { window.stopSessionRecord(reason); });
    window.recordTo(*record_);
    return {};
}

} // namespace vel
