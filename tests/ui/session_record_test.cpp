/*
 * Checks the session record, the file that keeps a window's log entries beyond what the view
 * shows, both behind a window and built directly on a file. Entries go in with append() or through
 * the window's log, and the helpers here read the file back, verify each time stamp and strip it
 * so that plain texts can be compared. Tests that expect the writing to stop flush the record and
 * process events before they look at the reported reasons. The other tests cover the log menu, the
 * removal of old files and the choice of directory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "process_file_size_cap.h"
#include "ui/session_files.h"
#include "ui/session_record.h"
#include "window_harness.h"

namespace {

QStringList linesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Splitting at line ends leaves an empty last element when the file ends with one. A line cut
    // short would turn up here instead.
    EXPECT_EQ(lines.takeLast(), "") << "every entry ends its line";
    return lines;
}

// The entries of a session file, each line's timestamp checked and removed.
QStringList entriesOf(const QString& path)
{
    // The stamp is 23 characters and a space, which gives the 24 bytes per entry counted in the
    // size limit test. The captured group is the entry's text.
    static const QRegularExpression stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
    QStringList entries;
    for (const QString& line : linesOf(path)) {
        const auto match = stamped.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        entries << match.captured(1);
    }
    return entries;
}

TEST(SessionRecord, SavesEveryEntryOfTheSessionInOrderNotOnlyTheLinesShown)
{
    QTemporaryDir state;
    WindowHarness h;
    // An empty string means success; otherwise the result holds text that the failed assertion
    // prints.
    ASSERT_EQ(h.startSessionRecord(state.path()), "");
    // The address line was logged before the record started, so it is not expected in the saved
    // file.
    QStringList logged;
    for (int i = 1; i <= 500; ++i) {
        // Every fiftieth entry is far wider than the view. It wraps on screen but must stay one
        // line in the file.
        const std::string entry = i % 50 == 0 ? "File /home/service/firmware/" + std::string(120, 'x') + " not found"
                                              : "line " + std::to_string(i);
        h.window().LogLine(entry);
        logged << QString::fromStdString(entry);
    }
    EXPECT_EQ(h.window().log().displayedLineCount(), 101);

    const QString saved = QDir(state.path()).filePath("saved.log");
    // There is no flush before this call, so saveTo() itself must take in entries that are still
    // waiting to be written.
    ASSERT_EQ(h.record()->saveTo(saved), "");
    EXPECT_EQ(entriesOf(saved), logged);
    // Saving again replaces the copy with the session as it now is.
    h.window().LogLine("after the first save");
    logged << "after the first save";
    ASSERT_EQ(h.record()->saveTo(saved), "");
    EXPECT_EQ(entriesOf(saved), logged);
}

TEST(SessionRecord, TheLogMenuOffersCopySelectAllAndTheSessionOnceThereIsOne)
{
    const auto menuTexts = [](vel::LogView& log) {
        // The caller owns the menu it is given, so it is deleted when the lambda returns.
        const std::unique_ptr<QMenu> menu(log.createContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text() + (action->isEnabled() ? "" : " (disabled)");
        }
        return texts;
    };
    QTemporaryDir state;
    WindowHarness h;
    // Copy is disabled because nothing is selected, and the two session items because no record
    // has been started. Below, selectAll() and startSessionRecord() enable them.
    EXPECT_EQ(menuTexts(h.window().log()),
              QStringList({"Copy (disabled)", "Select All", "Save Session Log As\u2026 (disabled)",
                           "Open Session Folder (disabled)"}));
    ASSERT_EQ(h.startSessionRecord(state.path()), "");
    h.window().log().selectAll();
    EXPECT_EQ(menuTexts(h.window().log()),
              QStringList({"Copy", "Select All", "Save Session Log As\u2026", "Open Session Folder"}));
}

TEST(SessionRecord, KeepsTheNewestThirtyOfItsOwnSessionFilesAndNeverOneAWindowStillWrites)
{
    QTemporaryDir state;
    const QDateTime now = QDateTime::currentDateTime();
    const auto age = [&](const QString& name, int seconds) {
        QFile file(QDir(state.path()).filePath(name));
        // Append mode creates a missing file but leaves the contents of the live record alone. The
        // file must be open for its time to be set.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.setFileTime(now.addSecs(-seconds), QFileDevice::FileModificationTime);
    };
    // A window still running, its record older than all the others.
    WindowHarness running;
    ASSERT_EQ(running.startSessionRecord(state.path()), "");
    const QString live = QFileInfo(running.record()->path()).fileName();
    age(live, 7200);
    // File 00 is the oldest at 3600 s and file 30 the newest at 3570 s, all of them younger than
    // the live record.
    for (int i = 0; i < 31; ++i)
        age(QString("session-2026-03-02_10-00-%1-4242.log").arg(i, 2, 10, QChar('0')), 3600 - i);
    // The user's own files, named much like records.
    age("session-notes.log", 7200);
    age("notes.txt", 7200);

    WindowHarness h;
    ASSERT_EQ(h.startSessionRecord(state.path()), "");
    const QStringList left = QDir(state.path()).entryList({"session-*.log"}, QDir::Files, QDir::Name);
    // The thirty kept are the new window's record and files 02 to 30. The live record and
    // session-notes.log come on top of them, which makes 32.
    EXPECT_EQ(left.size(), 32);
    EXPECT_FALSE(left.contains("session-2026-03-02_10-00-00-4242.log"));
    EXPECT_FALSE(left.contains("session-2026-03-02_10-00-01-4242.log"));
    EXPECT_TRUE(left.contains("session-2026-03-02_10-00-02-4242.log"));
    EXPECT_TRUE(left.contains(QFileInfo(h.record()->path()).fileName()));
    EXPECT_TRUE(left.contains(live));
    EXPECT_TRUE(left.contains("session-notes.log"));
    EXPECT_TRUE(QFile::exists(QDir(state.path()).filePath("notes.txt")));
}

TEST(SessionRecord, StopsAtItsSizeLimitAfterWholeEntriesWithOneLineSayingSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("limited.log");
    auto file = std::make_unique<QFile>(path);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    QStringList reasons;
    {
        // The record takes over the file. The inner scope destroys both before the file is read
        // back.
        vel::SessionRecord record(std::move(file), [&](const QString& reason) { reasons << reason; },
                                  {1000, "1000 bytes"});
        for (int i = 0; i < 100; ++i)
            record.append("entry " + std::to_string(i));
        record.flush();
        // The limit has already been passed, so this must add neither an entry nor a second
        // reason.
        record.append("after the limit");
        record.flush();
        QApplication::processEvents();
    }
    EXPECT_EQ(reasons, QStringList{"the file reached its size limit of 1000 bytes"});
    QStringList entries = entriesOf(path);
    ASSERT_GT(entries.size(), 1);
    // The closing line is taken off first, so it does not count towards the limit checked below.
    EXPECT_EQ(entries.takeLast(), "ERROR - Session log stopped: the file reached its size limit of 1000 bytes");
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], QString("entry %1").arg(i));
    // Each entry takes 24 bytes of time stamp, its text and a line end.
    qint64 entryBytes = 0;
    for (const QString& entry : entries)
        entryBytes += 24 + entry.size() + 1;
    EXPECT_LE(entryBytes, 1000);
    // Entries 0 to 9 take 32 bytes each and later ones 33, so thirty entries fill 980 bytes. One
    // more would make 1013; the 9 here is "entry 30" and its line end.
    EXPECT_GT(entryBytes + 24 + 9, 1000) << "the next entry would have passed the limit";
}

TEST(SessionRecord, AWriteErrorIsReportedOnceAndEndsTheWriting)
{
    // Every write to this device fails for want of space.
    auto full = std::make_unique<QFile>("/dev/full");
    // Opening the device succeeds; the failure comes when data is written to it.
    ASSERT_TRUE(full->open(QIODevice::WriteOnly));
    QStringList reasons;
    vel::SessionRecord record(std::move(full), [&](const QString& reason) { reasons << reason; });
    record.append("Programming from image.cry");
    record.flush();
    // The first flush has already failed, so this second round checks that no further reason is
    // reported.
    record.append("Programming Complete");
    record.flush();
    QApplication::processEvents();
    EXPECT_EQ(reasons, QStringList{"cannot write /dev/full: No space left on device"});
}

TEST(SessionRecord, AWriteCutShortLeavesTheRecordEndingWithAWholeLine)
{
    // The file may grow to 1000 bytes, which ends in the middle of an entry.
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.log");
    auto file = std::make_unique<QFile>(path);
    // Without QFile's own buffer each write goes straight to the system, so the size cap cuts it
    // at the point where it applies.
    ASSERT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QStringList reasons;
    {
        // Declared before the record, so the cap is still in force when the record is destroyed,
        // and it ends with this scope.
        const ProcessFileSizeCap cap(1000);
        vel::SessionRecord record(std::move(file), [&](const QString& reason) { reasons << reason; });
        for (int i = 0; i < 100; ++i)
            record.append("entry " + std::to_string(i));
        record.flush();
        QApplication::processEvents();
    }

    EXPECT_EQ(reasons, QStringList{"cannot write " + path + ": File too large"});
    // Thirty whole entries take 980 bytes, so the cap falls 20 bytes into the next one, inside its
    // time stamp. entriesOf() fails if that fragment is still in the file.
    const QStringList entries = entriesOf(path);
    ASSERT_FALSE(entries.isEmpty());
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], QString("entry %1").arg(i));
}

TEST(SessionRecord, LivesInTheXdgStateDirectoryAndNowhereWithoutOne)
{
    // The environment belongs to the whole process, so later tests would otherwise see the values
    // set here.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // An absolute XDG_STATE_HOME wins. An empty or relative one gives way to .local/state under
    // HOME, with a trailing slash in HOME not doubled. If HOME is unset, empty or relative as
    // well, the result is an empty string.
    const struct {
        const char* state;
        const char* home; // null: unset
        QString directory;
    } cases[] = {
        {"/srv/state", nullptr, "/srv/state/vel-loader/sessions"},
        {"", "/home/tech", "/home/tech/.local/state/vel-loader/sessions"},
        {"relative/state", "/home/tech/", "/home/tech/.local/state/vel-loader/sessions"},
        {"", nullptr, ""},
        {"relative/state", "", ""},
        {"", "relative/home", ""},
    };
    for (const auto& c : cases) {
        qputenv("XDG_STATE_HOME", c.state);
        // Unset and empty are different states of the environment, and the cases cover both for
        // HOME.
        if (c.home == nullptr)
            qunsetenv("HOME");
        else
            qputenv("HOME", c.home);
        EXPECT_EQ(vel::SessionDirectory(), c.directory) << c.state << " " << (c.home ? c.home : "(unset)");
    }
    qputenv("XDG_STATE_HOME", savedState);
    qputenv("HOME", savedHome);
}

} // namespace
