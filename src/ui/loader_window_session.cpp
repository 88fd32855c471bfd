// The log's menu entries for the session's record on disk.
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTime>
#include <QUrl>

#include "ui/loader_window.h"

namespace vel {

// Must run after buildLayout, which creates Memo1, and before recordTo, which enables the two
// actions. Adding them to Memo1 is what puts them in the log's context menu.
void LoaderWindow::wireSessionActions()
{
    saveSessionLog_ = new QAction(QStringLiteral("Save Session Log As\u2026"), Memo1);
    openSessionFolder_ = new QAction(QStringLiteral("Open Session Folder"), Memo1);
    for (QAction* action : {saveSessionLog_, openSessionFolder_}) {
        action->setEnabled(false);
        Memo1->addAction(action);
    }
    connect(saveSessionLog_, &QAction::triggered, this, &LoaderWindow::saveSessionLogAs);
    connect(openSessionFolder_, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(record_->path()).absolutePath())); });
}

// Keeps a plain pointer and takes no ownership, so the record must stay alive while the actions
// can be used. Both handlers dereference record_, which is why the actions stay disabled until
// this call.
void LoaderWindow::recordTo(SessionRecord& record)
{
    record_ = &record;
    saveSessionLog_->setEnabled(true);
    openSessionFolder_->setEnabled(true);
}

// The save action stays enabled; only its label changes, for example to end in "(stopped at
// 14:05:09)".
void LoaderWindow::stopSessionRecord(const QString& reason)
{
    LogLine(SessionStoppedLine(reason));
    // What it saves now ends where the record stopped.
    saveSessionLog_->setText(QStringLiteral("Save Session Log As\u2026 (stopped at %1)")
                                 .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void LoaderWindow::reportNoSessionRecord(const QString& reason)
{
    LogLine("ERROR - Session log not written: " + reason.toStdString());
}

void LoaderWindow::saveSessionLogAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Session Log As"),
                                                      QDir::home().filePath(QFileInfo(record_->path()).fileName()),
                                                      QStringLiteral("Log files (*.log);;All files (*)"));
    // The dialog returns an empty path when it is cancelled.
    if (path.isEmpty())
        return;
    // saveTo reports failure through its text; an empty string means the copy was written.
    const QString error = record_->saveTo(path);
    if (!error.isEmpty())
        LogLine("ERROR - Session log not saved: " + error.toStdString());
}

} // namespace vel
