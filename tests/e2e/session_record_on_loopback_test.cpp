// The window program's session record as the program starts and ends it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "loopback_peer.h"
#include "reply_builder.h"
#include "shell_fixture.h"

using namespace std::chrono_literals;

namespace {

// XDG_STATE_HOME set to `value` for the length of a test.
class StateHome {
public:
    explicit StateHome(const QString& value) : saved_(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", value.toLocal8Bit());
    }
    ~StateHome() { qputenv("XDG_STATE_HOME", saved_); }

private:
    QByteArray saved_;
};

TEST(SessionRecordOnLoopback, TheSessionFileHoldsTheLogFromTheFirstLineToTheClose)
{
    QTemporaryDir state;
    const StateHome home(state.path());
    {
        ShellFixture app("127.0.14.1");
        app.window().LogLine("the last entry");
    }
    const QDir sessions(state.path() + "/vel-loader/sessions");
    const QStringList files = sessions.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(sessions.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" Target address: 127.0.14.1"));
    EXPECT_TRUE(lines[1].endsWith(" the last entry"));
    EXPECT_EQ(lines[2], "");
}

TEST(SessionRecordOnLoopback, AnUnwritableStateDirectoryLeavesTheWindowWorkingWithOneLineSayingSo)
{
    // A file where the state directory should be: not even root can make
    // directories in it.
    QTemporaryDir state;
    QFile blocker(state.filePath("not-a-directory"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const StateHome home(blocker.fileName());

    LoopbackPeer peer("127.0.14.2");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.14.2");
    EXPECT_EQ(app.window().session(), nullptr);
    EXPECT_EQ(app.log(), QStringList({"Target address: 127.0.14.2",
                                      "ERROR - Session log stopped: cannot create " + blocker.fileName() +
                                          "/vel-loader/sessions"}));

    QMetaObject::invokeMethod(app.window().findChild<QObject*>("Locate"), "click");
    ASSERT_TRUE(peer.receive(2000));
    UnitReply answer;
    answer.id = {0x1A, 0x07};
    const auto bytes = answer.bytes();
    peer.answer(bytes.data(), answer.length);
    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    EXPECT_EQ(app.log().filter("Session log").size(), 1);
}

} // namespace
