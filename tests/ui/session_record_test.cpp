#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ui/session_files.h"
#include "ui/session_record.h"
#include "window_harness.h"

namespace {

QStringList linesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines.takeLast(), "") << "every entry ends its line";
    return lines;
}

// The entries of a session file, each line's timestamp checked and removed.
QStringList entriesOf(const QString& path)
{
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
    ASSERT_EQ(h.window().startSessionRecord(state.path()), "");
    QStringList logged;
    for (int i = 1; i <= 500; ++i) {
        const std::string entry = i % 50 == 0 ? "File /home/service/firmware/" + std::string(120, 'x') + " not found"
                                              : "line " + std::to_string(i);
        h.window().LogLine(entry);
        logged << QString::fromStdString(entry);
    }
    EXPECT_EQ(h.window().log().displayedLineCount(), 101);

    const QString saved = QDir(state.path()).filePath("saved.log");
    ASSERT_EQ(h.window().session()->saveTo(saved), "");
    EXPECT_EQ(entriesOf(saved), logged);
    // Saving again replaces the copy with the session as it now is.
    h.window().LogLine("after the first save");
    logged << "after the first save";
    ASSERT_EQ(h.window().session()->saveTo(saved), "");
    EXPECT_EQ(entriesOf(saved), logged);
}

TEST(SessionRecord, TheLogMenuOffersCopySelectAllAndTheSessionOnceThereIsOne)
{
    const auto menuTexts = [](vel::LogView& log) {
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
    EXPECT_EQ(menuTexts(h.window().log()),
              QStringList({"Copy (disabled)", "Select All", "Save Session Log As\u2026 (disabled)",
                           "Open Session Folder (disabled)"}));
    ASSERT_EQ(h.window().startSessionRecord(state.path()), "");
    h.window().log().selectAll();
    EXPECT_EQ(menuTexts(h.window().log()),
              QStringList({"Copy", "Select All", "Save Session Log As\u2026", "Open Session Folder"}));
}

TEST(SessionRecord, KeepsTheNewestThirtySessionFiles)
{
    QTemporaryDir state;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 31; ++i) {
        QFile old(QDir(state.path()).filePath(QString("session-old-%1.log").arg(i, 2, 10, QChar('0'))));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setFileTime(now.addSecs(-3600 + i), QFileDevice::FileModificationTime);
    }
    QFile unrelated(QDir(state.path()).filePath("notes.txt"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));

    WindowHarness h;
    ASSERT_EQ(h.window().startSessionRecord(state.path()), "");
    const QStringList left = QDir(state.path()).entryList({"session-*.log"}, QDir::Files, QDir::Name);
    EXPECT_EQ(left.size(), 30);
    EXPECT_FALSE(left.contains("session-old-00.log"));
    EXPECT_FALSE(left.contains("session-old-01.log"));
    EXPECT_TRUE(left.contains("session-old-02.log"));
    EXPECT_TRUE(left.contains(QFileInfo(h.window().session()->path()).fileName()));
    EXPECT_TRUE(unrelated.exists());
}

TEST(SessionRecord, AWriteErrorIsReportedOnceAndEndsTheWriting)
{
    // Every write to this device fails for want of space.
    auto full = std::make_unique<QFile>("/dev/full");
    ASSERT_TRUE(full->open(QIODevice::WriteOnly));
    QStringList reasons;
    vel::SessionRecord record(std::move(full), [&](const QString& reason) { reasons << reason; });
    record.append("Programming from image.cry");
    record.flush();
    record.append("Programming Complete");
    record.flush();
    QApplication::processEvents();
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].startsWith("cannot write /dev/full: ")) << reasons[0].toStdString();
}

TEST(SessionRecord, LivesInTheXdgStateDirectory)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const QString home = QDir::homePath();
    const struct {
        const char* value;
        QString directory;
    } cases[] = {
        {"/srv/state", "/srv/state/vel-loader/sessions"},
        {"", home + "/.local/state/vel-loader/sessions"},
        {"relative/state", home + "/.local/state/vel-loader/sessions"},
    };
    for (const auto& c : cases) {
        qputenv("XDG_STATE_HOME", c.value);
        EXPECT_EQ(vel::SessionDirectory(), c.directory) << c.value;
    }
    qputenv("XDG_STATE_HOME", saved);
}

} // namespace
