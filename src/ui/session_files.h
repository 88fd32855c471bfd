#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace vel {

// Where the session records live: `$XDG_STATE_HOME/vel-loader/sessions`, or
// `$HOME/.local/state/vel-loader/sessions` when that variable is unset, empty
// or not an absolute path.  Empty when neither names an absolute folder:
// then there is nowhere to keep a record.
QString SessionDirectory();

// A new session file in `directory` (made if missing), open for writing and
// locked for as long as it stays open, with the newest `kKeptSessions` files
// left there, the new one among them.  Only files named as this function
// names them are ever removed, and never one that a running window still
// holds locked.
struct NewSessionFile {
    static constexpr int kKeptSessions = 30;

    std::unique_ptr<QFile> file;
    // Why there is no file.
    QString error;
};
NewSessionFile OpenNewSessionFile(const QString& directory);

} // namespace vel
