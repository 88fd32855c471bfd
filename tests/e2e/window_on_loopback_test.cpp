#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPushButton>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>

#include "hex_text.h"
#include "loopback_peer.h"
#include "reply_builder.h"
#include "shell_fixture.h"
#include "temporary_directory.h"
#include "version/version.h"

using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> bytesOf(const UnitReply& reply)
{
    const auto all = reply.bytes();
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(reply.length)};
}

UnitReply locateAnswer(std::array<std::uint8_t, 2> id, std::uint16_t status = 0)
{
    UnitReply r;
    r.sequence = 0;
    r.type = 0;
    r.id = id;
    r.status = status;
    return r;
}

TEST(WindowOnLoopback, LocateReachesThePeerAndThreeUnitsAreListed)
{
    LoopbackPeer peer("127.0.0.21");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.0.21");
    EXPECT_EQ(app.log().front(), "Target address: 127.0.0.21");
    EXPECT_EQ(app.window().accessibleDescription(), QStringLiteral("vel-loader ") + vel::VersionText());

    Click(app.window(), "Locate");
    const auto request = peer.receive(2000);
    ASSERT_TRUE(request);
    EXPECT_EQ(vel::test::hexOf(*request), "5AA50000000000");

    for (auto id : {std::array<std::uint8_t, 2>{0x30, 0x00}, {0x10, 0x00}, {0x20, 0x00}}) {
        const auto reply = bytesOf(locateAnswer(id, 0x4000));
        peer.answer(reply.data(), reply.size());
    }
    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 3; }, 5s));
    EXPECT_EQ(list->itemText(0), "1000");
    EXPECT_EQ(list->currentText(), "2000");
    EXPECT_EQ(app.log().count("______________________________________"), 3);
    EXPECT_TRUE(app.window().findChild<QWidget*>("BErase")->isEnabled());
    EXPECT_EQ(app.state().channel.CurrentTarget, (vel::TargetId{0x30, 0x00}));
}

TEST(WindowOnLoopback, DatagramsAreHandedOnWithTheirLengthAndOddSizesDoNotStopReceiving)
{
    LoopbackPeer peer("127.0.0.22");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.0.22");
    Click(app.window(), "Locate");
    ASSERT_TRUE(peer.receive(2000));

    // Empty: treated like a time-out, not handed on.
    peer.answer(nullptr, 0);
    // 300 bytes: its first 256 are handled.
    UnitReply big = locateAnswer({0x0B, 0x16}, 0x0000);
    big.length = 256;
    auto oversized = bytesOf(big);
    oversized.resize(300, 0xEE);
    peer.answer(oversized.data(), oversized.size());
    // 17 bytes: too short for a reply, dropped with one line.
    UnitReply shortReply = locateAnswer({0x0C, 0x17}, 0x4321);
    shortReply.length = 17;
    auto shortBytes = bytesOf(shortReply);
    peer.answer(shortBytes.data(), shortBytes.size());

    const QString dropped = "**ERROR Datagram too short for a reply dropped: 17 bytes";
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return app.log().contains(dropped); }, 5s));
    const auto& table = app.state().channel.Targets;
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.record(0).targetId(), (vel::TargetId{0x0B, 0x16}));
    EXPECT_EQ(app.log().filter("ERROR"), QStringList{dropped});
}

TEST(WindowOnLoopback, RepliesFromAnySenderAreAccepted)
{
    LoopbackPeer peer("127.0.0.23");
    LoopbackPeer stranger("127.0.0.24", 0);
    ASSERT_TRUE(peer.bound() && stranger.bound());
    ShellFixture app("127.0.0.23");
    Click(app.window(), "Locate");
    ASSERT_TRUE(peer.receive(2000));

    // The stranger answers to the window's port without having heard it.
    const auto reply = bytesOf(locateAnswer({0x55, 0x53}));
    stranger.sendTo("127.0.0.1", app.shell().endpoint().localPort(), reply.data(), reply.size());

    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    EXPECT_EQ(list->currentText(), "5553");
}

TEST(WindowOnLoopback, ClosingStopsTheReceiveThreadWithoutWaitingForItsTimeOut)
{
    ShellFixture app("127.0.0.25");
    const auto start = std::chrono::steady_clock::now();
    app.window().close();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The receive wait is one second; closing must not sit it out.
    EXPECT_LT(elapsed, 500ms);
}

TEST(WindowOnLoopback, AnUnresolvableAddressGivesTheErrorBoxAndTheWindowGoesOn)
{
    ShellFixture app("no-such-host.invalid");
    Click(app.window(), "Locate");
    ASSERT_EQ(app.errors.messages.size(), 1u);
    EXPECT_NE(app.errors.messages[0].find("no-such-host.invalid"), std::string::npos);
    Click(app.window(), "Locate");
    EXPECT_EQ(app.errors.messages.size(), 2u);
    EXPECT_EQ(app.state().channel.ControlSeq.next(), 2);
}

// No host name is longer than 253 characters: a longer Address is refused at
// every send without asking the resolver, and the log and the error box show
// only its start, so the window paints as it always does.  The longest one
// fills half the largest INI file read.
TEST(WindowOnLoopback, AnAddressLongerThanAHostNameIsRefusedLikeAnUnresolvableOne)
{
    for (const std::size_t length : {std::size_t{254}, std::size_t{1} << 19}) {
        SCOPED_TRACE(length);
        const TemporaryDirectory dir("vel-e2e-long");
        std::ofstream(dir / "vel-loader.INI") << "[Net]\nAddress=" << std::string(length, 'a') << "\n";
        ScriptedFileChooser chooser;
        RecordingErrorBox errors;
        {
            vel::LoaderShell shell(dir / "vel-loader.INI", vel::ShellSeams{nullptr, &chooser, &errors});
            const QString shown = "Target address: " + QString(40, 'a') + QString("... (%1 characters)").arg(length);
            EXPECT_EQ(shell.window().log().toPlainText(), shown);
            EXPECT_FALSE(shell.window().grab().isNull());

            Click(shell.window(), "Locate");
            ASSERT_EQ(errors.messages.size(), 1u);
            EXPECT_EQ(errors.messages[0], "Cannot resolve host \"" + std::string(40, 'a') + "... (" +
                                              std::to_string(length) +
                                              " characters)\": longer than a host name can be");
            EXPECT_EQ(shell.session().state().channel.ControlSeq.next(), 1);
            shell.window().close();
        }
    }
}

TEST(WindowOnLoopback, WithoutASocketTheWindowSaysSoAndStillWorksAndCloses)
{
    // Fonts are loaded first, so that only the socket meets the limit below.
    QFontDatabase::families();
    // Exhaust the descriptor limit so that the socket cannot be created.
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    auto shell =
        std::make_unique<vel::LoaderShell>("/nonexistent/vel-loader.INI", vel::ShellSeams{nullptr, &chooser, &errors});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Nothing can be sent from here on: the test stops if a socket exists.
    ASSERT_FALSE(shell->endpoint().isActive());

    ASSERT_TRUE(ShellFixture::waitUntil([&] { return !errors.messages.empty(); }, 2s));
    EXPECT_NE(errors.messages[0].find("Cannot open the UDP socket"), std::string::npos);
    // Nor can the session file be opened, which the third line says.
    const QStringList log = shell->window().log().toPlainText().split('\n');
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[1].startsWith("ERROR - Socket error # 24")) << log[1].toStdString();
    EXPECT_TRUE(log[2].startsWith("ERROR - Session log not written: cannot create ")) << log[2].toStdString();

    Click(shell->window(), "Locate");
    EXPECT_EQ(errors.messages.size(), 2u);
    shell->window().close();
    shell.reset();
}

} // namespace
