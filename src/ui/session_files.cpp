#include "ui/session_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace vel {

QString SessionDirectory()
{
    // Qt's own lookup of this directory is newer than the Qt this builds on.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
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

    const QStringList older =
        dir.entryList({QStringLiteral("session-*.log")}, QDir::Files, QDir::Time);
    int kept = 1;
    for (const QString& session : older) {
        if (session == name)
            continue;
        if (kept < NewSessionFile::kKeptSessions)
            ++kept;
        else
            dir.remove(session);
    }
    return {std::move(file), {}};
}

} // namespace vel
