#include "ui/session_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#ifndef _WIN32
#include <sys/file.h>
#endif

namespace vel {
namespace {

// Whether `path` is a record that a running window holds open.  On Windows
// an open file cannot be removed, so there nothing is locked and nothing
// needs to be.
bool heldByAWindow(const QString& path)
{
#ifdef _WIN32
    Q_UNUSED(path);
    return false;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ::flock(file.handle(), LOCK_SH | LOCK_NB) != 0;
#endif
}

// Held until the file closes; the kernel lets go of it when the program ends
// in any way.
void lockWhileOpen(QFile& file)
{
#ifdef _WIN32
    Q_UNUSED(file);
#else
    ::flock(file.handle(), LOCK_EX | LOCK_NB);
#endif
}

} // namespace

QString SessionDirectory()
{
    // Qt's own lookup of this directory is newer than the Qt this builds on.
    // Not QDir::homePath(): without HOME that is the root folder.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return {};
        state = QDir::cleanPath(home) + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/vel-loader/sessions");
}

NewSessionFile OpenNewSessionFile(const QString& directory)
{
    QDir dir(directory);
    if (!dir.mkpath(QStringLiteral(".")))
        return {nullptr, QStringLiteral("cannot create %1").arg(directory)};

    // Named by its start, so that a listing reads in order; the process ID
    // keeps two programs' windows started in the same second apart, and a
    // number one process's.
    const QString start = QStringLiteral("session-%1-%2")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
                              .arg(QCoreApplication::applicationPid());
    constexpr int kMostInOneSecond = 100;
    QString name = start + QStringLiteral(".log");
    auto file = std::make_unique<QFile>(dir.filePath(name));
    for (int number = 2; !file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered); ++number) {
        if (!file->exists() || number > kMostInOneSecond)
            return {nullptr, QStringLiteral("cannot create %1: %2").arg(file->fileName(), file->errorString())};
        name = start + QStringLiteral("-%1.log").arg(number);
        file->setFileName(dir.filePath(name));
    }
    lockWhileOpen(*file);

    static const QRegularExpression ourName(
        QStringLiteral(R"(^session-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d+(-\d+)?\.log$)"));
    const QStringList older = dir.entryList({QStringLiteral("session-*.log")}, QDir::Files, QDir::Time);
    int kept = 1;
    for (const QString& session : older) {
        if (session == name || !ourName.match(session).hasMatch())
            continue;
        if (kept < NewSessionFile::kKeptSessions)
            ++kept;
        else if (!heldByAWindow(dir.filePath(session)))
            dir.remove(session);
    }
    return {std::move(file), {}};
}

} // namespace vel
