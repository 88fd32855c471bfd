// The window program's session record as the program starts and ends it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>

#include "loopback_peer.h"
#include "process_file_size_cap.h"
#include "reply_builder.h"
#include "shell_fixture.h"
#include "version/version.h"

using namespace std::chrono_literals;

namespace {

// XDG_STATE_HOME set to `value` for the length of a test.
class StateHome {
public:
    // The initialiser list reads the old value before the body overwrites it, so the destructor
    // has something to put back.
    explicit StateHome(const QString& value) : saved_(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", value.toLocal8Bit());
    }
    ~StateHome() { qputenv("XDG_STATE_HOME", saved_); }

private:
    QByteArray saved_;
};

// The entries of the one session file under `state`, time stamps removed.
QStringList sessionEntries(const QString& state)
{
    // Joins only a state directory to the record's subfolder, so each caller passes the same path
    // it gave to StateHome.
    const QDir sessions(state + "/vel-loader/sessions");
    const QStringList files = sessions.entryList(QDir::Files);
    EXPECT_EQ(files.size(), 1);
    // EXPECT_EQ does not end the function, so this return is what keeps files[0] from being read
    // on an empty list.
    if (files.size() != 1)
        return {};
    QFile file(sessions.filePath(files[0]));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The text ends with a newline, so split leaves an empty last element; takeLast checks that
    // and also removes it from the entries.
    EXPECT_EQ(lines.takeLast(), "");
    for (QString& line : lines)
        line = line.section(' ', 2);
    return lines;
}

TEST(SessionRecordOnLoopback, TheSessionFileHoldsTheLogFromTheFirstLineToTheClose)
{
    QTemporaryDir state;
    const StateHome home(state.path());
    std::string ini;
    {
        // The inner block destroys the whole program before the file is read, so the record is
        // complete and closed; the ini path is copied out because app is gone by then.
        ShellFixture app("127.0.14.1");
        ini = (app.dir() / "vel-loader.INI").string();
        app.window().LogLine("the last entry");
        EXPECT_EQ(app.log()[0], "Target address: 127.0.14.1");
    }
    EXPECT_EQ(sessionEntries(state.path()),
              QStringList({QString("vel-loader ") + vel::VersionText(), "Configuration: " + QString::fromStdString(ini),
                           "Address: 127.0.14.1", "Interface: the system's choice",
                           "Unit locks: " + QString::fromLocal8Bit(qgetenv("VEL_LOCK_DIR")),
                           "Target address: 127.0.14.1", "the last entry"}));
}

TEST(SessionRecordOnLoopback, TheRecordNamesTheInterfaceAskedForAndHoldsEveryErrorBoxText)
{
    QTemporaryDir state;
    const StateHome home(state.path());
    std::string shown;
    {
        ShellFixture app("127.0.15.2", nullptr, "Interface=no-such-if14\n");
        ASSERT_TRUE(ShellFixture::waitUntil([&] { return !app.errors.messages.empty(); }, 2s));
        // Copied before app closes, since the file is compared with it only afterwards.
        shown = app.errors.messages[0];
    }
    const QStringList entries = sessionEntries(state.path());
    // Stops the test before entries[3], the fourth line, could be read past the end.
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries[3], "Interface: no-such-if14 (not in use)");
    EXPECT_TRUE(entries.contains("Error box: " + QString::fromStdString(shown))) << entries.join('\n').toStdString();
}

TEST(SessionRecordOnLoopback, WithoutHomeOrStateDirectoryNoRecordIsWrittenAndOneLineSaysSo)
{
    const QByteArray savedHome = qgetenv("HOME");
    const StateHome home("");
    // Both variables must be gone before the fixture is built, because the shell decides about its
    // record while it starts. HOME is put back by hand below, after the inner block has ended the
    // program.
    qunsetenv("HOME");
    {
        ShellFixture app("127.0.15.3");
        EXPECT_EQ(app.record(), nullptr);
        EXPECT_EQ(app.log(), QStringList({"Target address: 127.0.15.3",
                                          "ERROR - Session log not written: neither XDG_STATE_HOME nor HOME names "
                                          "a folder"}));
    }
    qputenv("HOME", savedHome);
}

TEST(SessionRecordOnLoopback, AWriteErrorStopsTheRecordAndSaveAsSaysWhereItStopped)
{
    QTemporaryDir state;
    const StateHome home(state.path());
    // Set before the fixture, so the record's early writes already run into the cap. The fixture's
    // INI file is written under it too, but is only 25 characters long.
    const ProcessFileSizeCap limit(100);
    ShellFixture app("127.0.15.1");
    ASSERT_NE(app.record(), nullptr);
    // The error line is expected second, after the target address; the wait runs the event loop so
    // that it can arrive.
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return app.log().size() == 2; }, 3s));
    EXPECT_EQ(app.log()[1], "ERROR - Session log stopped: cannot write " + app.record()->path() + ": File too large");

    // The caller owns the menu that createContextMenu builds, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(app.window().log().createContextMenu());
    QStringList saveAs;
    for (const QAction* action : menu->actions()) {
        if (action->text().startsWith("Save Session Log As"))
            saveAs << action->text();
    }
    ASSERT_EQ(saveAs.size(), 1);
    // Anchored at both ends, so the label must be exactly like "Save Session Log As… (stopped at
    // 09:41:07)".
    static const QRegularExpression stopped("^Save Session Log As\u2026 \\(stopped at \\d\\d:\\d\\d:\\d\\d\\)$");
    EXPECT_TRUE(stopped.match(saveAs[0]).hasMatch()) << saveAs[0].toStdString();
    // Logging once more after the failure must not report it again: the count of matching lines
    // stays at one.
    app.window().LogLine("after the error");
    EXPECT_EQ(app.log().filter("Session log").size(), 1);
}

TEST(SessionRecordOnLoopback, AnUnwritableStateDirectoryLeavesTheWindowWorkingWithOneLineSayingSo)
{
    // A file where the state directory should be: not even root can make
    // directories in it.
    QTemporaryDir state;
    QFile blocker(state.filePath("not-a-directory"));
    // Opening for writing creates the file, which then blocks any folder below its path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const StateHome home(blocker.fileName());

    LoopbackPeer peer("127.0.14.2");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.14.2");
    EXPECT_EQ(app.record(), nullptr);
    EXPECT_EQ(app.log(), QStringList({"Target address: 127.0.14.2", "ERROR - Session log not written: cannot create " +
                                                                        blocker.fileName() + "/vel-loader/sessions"}));

    Click(app.window(), "Locate");
    // The peer answers only after it has received the window's request, which shows it where to
    // send the reply.
    ASSERT_TRUE(peer.receive(2000));
    UnitReply answer;
    answer.id = {0x1A, 0x07};
    const auto bytes = answer.bytes();
    peer.answer(bytes.data(), answer.length);
    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    // The reply reaches the list through the event loop, so a count of one shows that locating
    // works without a record.
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    EXPECT_EQ(app.log().filter("Session log").size(), 1);
}

} // namespace
