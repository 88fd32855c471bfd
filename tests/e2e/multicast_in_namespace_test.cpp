// The default configuration for real: the window with no INI file sends to
// the multicast group 230.10.10.11, and vel-sim joined to that group answers.
// Everything happens inside a private network namespace that this process
// creates for itself, whose only interface is its own loopback, so nothing
// can leave the machine.  Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <chrono>

#include "private_network.h"
#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

bool g_namespaceReady = false;
std::string g_namespaceProblem;

TEST(MulticastInNamespace, DefaultAddressLocatesASimulatorJoinedToTheGroup)
{
    if (!g_namespaceReady)
        GTEST_SKIP() << g_namespaceProblem;

    vel::SimProcess sim(VEL_SIM_PATH,
                        {"--multicast", "230.10.10.11", "--interface", "lo", "--unit", "1A07@192.168.1.20"});
    ASSERT_TRUE(sim.ready());

    // No INI file beside the "executable": the default address is used.
    const auto missing = std::filesystem::temp_directory_path() / "vel-multicast-no-such.INI";
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    vel::LoaderShell shell(missing, vel::ShellSeams{nullptr, &chooser, &errors});
    EXPECT_EQ(shell.window().log().toPlainText().split('\n').front(), "Target address: 230.10.10.11");

    auto* list = shell.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(LocateUnits(shell.window(), 1));
    EXPECT_EQ(list->currentText(), "1A07");
    EXPECT_TRUE(shell.window().log().toPlainText().contains("  multicast IP packet processed"));
    EXPECT_TRUE(errors.messages.empty());
}

} // namespace

int main(int argc, char** argv)
{
    // Before Qt or any socket exists, so every thread and socket of the
    // process lives in the private namespace.
    g_namespaceProblem = EnterPrivateNetwork();
    g_namespaceReady = g_namespaceProblem.empty();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
