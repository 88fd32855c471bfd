// The window with the [Net] Interface key, on loopback: a chosen interface
// is logged and a unicast address is still reached by the routing table; an
// interface this host lacks is reported as a socket failure is.
#include <gtest/gtest.h>

#include <QPushButton>

#include <chrono>

#include "loopback_peer.h"
#include "shell_fixture.h"

using namespace std::chrono_literals;

namespace {

TEST(WindowInterface, AnInterfaceChosenByAddressIsLoggedAndAUnicastAddressIsStillReached)
{
    LoopbackPeer peer("127.0.13.3");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.13.3", nullptr, "Interface=127.0.0.1\n");
    const QStringList log = app.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "Target address: 127.0.13.3");
    EXPECT_TRUE(log[1].startsWith("Interface: ")) << log[1].toStdString();
    EXPECT_TRUE(log[1].endsWith(" (127.0.0.1)")) << log[1].toStdString();

    Click(app.window(), "Locate");
    EXPECT_TRUE(peer.receive(2000));
    EXPECT_TRUE(app.errors.messages.empty());
}

TEST(WindowInterface, AnInterfaceThisHostLacksIsASocketFailureAndTheWindowStillOpensAndCloses)
{
    ShellFixture app("127.0.13.4", nullptr, "Interface=no-such-if13\n");
    ASSERT_FALSE(app.shell().endpoint().isActive());
    const QStringList log = app.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "Target address: 127.0.13.4");
    EXPECT_EQ(log[1], "ERROR - No interface no-such-if13 on this host (a name such as eth1, or one of its IPv4 "
                      "addresses)");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return !app.errors.messages.empty(); }, 2s));
    EXPECT_NE(app.errors.messages[0].find("no-such-if13"), std::string::npos);

    Click(app.window(), "Locate");
    EXPECT_EQ(app.errors.messages.size(), 2u);
    app.window().close();
}

} // namespace
