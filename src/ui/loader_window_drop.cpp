// Files dropped on the window: one file is taken as if chosen with File.
#include <QFileInfo>

#include "ui/file_drop.h"
#include "ui/last_folder.h"
#include "ui/loader_window.h"

namespace vel {

void LoaderWindow::acceptFileDrops()
{
    // The window takes the drops its controls refuse; the controls that take
    // drops of their own (the edits, the list, the log) hand files on to it.
    auto* drop = new FileDrop(this, [this](const QStringList& paths) { filesDropped(paths); });
    setAcceptDrops(true);
    installEventFilter(drop);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->acceptDrops())
            control->installEventFilter(drop);
    }
}

void LoaderWindow::filesDropped(const QStringList& paths)
{
    if (paths.size() != 1) {
        LogLine("Drop refused: " + std::to_string(paths.size()) + " files dropped; drop one file at a time");
        return;
    }
    const QString& path = paths.constFirst();
    if (QFileInfo(path).isDir()) {
        LogLine("Drop refused: " + path.toStdString() + " is a folder, not a file");
        return;
    }
    session_->fileDropped(path.toStdString());
    RememberFolderOf(path);
}

} // namespace vel
