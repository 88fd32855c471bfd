/*
 * Keeps one folder path, ended by a newline, in a small file that one function reads and the other
 * replaces.
 */
#include "ui/last_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "ui/session_files.h"

namespace vel {
namespace {

// Empty when there is no state directory.
QString lastFolderFile()
{
    const QString sessions = SessionDirectory();
    if (sessions.isEmpty())
        return {};
    // path() drops the last component: sessions in "/a/sessions" give "/a/last-folder".
    return QFileInfo(sessions).path() + QStringLiteral("/last-folder");
}

} // namespace

QString RememberedFolder()
{
    QFile file(lastFolderFile());
    if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly)) {
        QString folder = QString::fromUtf8(file.readAll());
        if (folder.endsWith(u'\n'))
            folder.chop(1);
        if (QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void RememberFolderOf(const QString& file)
{
    const QString path = lastFolderFile();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return;
    // QSaveFile replaces the old file only on a successful commit, so a failed write leaves the
    // earlier folder remembered.
    QSaveFile saved(path);
    if (!saved.open(QIODevice::WriteOnly))
        return;
    saved.write(QFileInfo(file).absolutePath().toUtf8() + '\n');
    saved.commit();
}

} // namespace vel
