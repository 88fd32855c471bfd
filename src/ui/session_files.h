#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace vel {

// Where the session records live: `$XDG_STATE_HOME/vel-loader/sessions`, or
// `~/.local/state/vel-loader/sessions` when that variable is unset, empty or
// not an absolute path.
QString SessionDirectory();

// A new session file in `directory` (made if missing), open for writing,
// with the newest `kKeptSessions` files left there, the new one among them.
struct NewSessionFile {
    static constexpr int kKeptSessions = 30;

    std::unique_ptr<QFile> file;
    // Why there is no file.
    QString error;
};
NewSessionFile OpenNewSessionFile(const QString& directory);

} // namespace vel
