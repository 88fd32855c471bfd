// The default configuration for real: the window with no INI file sends to
// the multicast group 230.10.10.11, and vel-sim joined to that group answers.
// Everything happens inside a private network namespace that this process
// creates for itself, whose only interface is its own loopback, so nothing
// can leave the machine.  Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

bool g_namespaceReady = false;
std::string g_namespaceProblem;

// Moves this process into a new network namespace with loopback up and the
// multicast range routed over it.
void enterPrivateNetwork()
{
    if (::geteuid() != 0) {
        g_namespaceProblem = "needs root to create a network namespace";
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        g_namespaceProblem = "unshare(CLONE_NEWNET) failed";
        return;
    }
    if (std::system("ip link set lo up && ip route add 224.0.0.0/4 dev lo") != 0) {
        g_namespaceProblem = "could not set up loopback and the multicast route";
        return;
    }
    g_namespaceReady = true;
}

TEST(MulticastInNamespace, DefaultAddressLocatesASimulatorJoinedToTheGroup)
{
    if (!g_namespaceReady)
        GTEST_SKIP() << g_namespaceProblem;

    SimProcess sim({"--multicast", "230.10.10.11", "--interface", "lo", "--unit", "1A07@192.168.1.20"});
    ASSERT_TRUE(sim.ready());

    // No INI file beside the "executable": the default address is used.
    const auto missing = std::filesystem::temp_directory_path() / "vel-multicast-no-such.INI";
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    vel::LoaderShell shell(missing, vel::ShellSeams{nullptr, &chooser, &errors});
    EXPECT_EQ(shell.window().log().toPlainText().split('\n').front(), "Target address: 230.10.10.11");

    shell.window().findChild<QPushButton*>("Locate")->click();
    auto* list = shell.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    EXPECT_EQ(list->currentText(), "1A07");
    EXPECT_TRUE(shell.window().log().toPlainText().contains("  multicast IP packet processed"));
    EXPECT_TRUE(errors.messages.empty());
}

} // namespace

int main(int argc, char** argv)
{
    // Before Qt or any socket exists, so every thread and socket of the
    // process lives in the private namespace.
    enterPrivateNetwork();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
