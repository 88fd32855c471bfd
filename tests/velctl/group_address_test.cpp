// velctl with no address sends to the units' multicast group; each unit's
// replies are then taken from the address it answered the locate from.  In a
// private network namespace, with vel-sim joined to the group on its loopback.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "in_private_network.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_copy.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;

TEST(VelctlGroupAddress, ProgramsAUnitThatAnsweredTheGroupsLocate)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    const TemporaryDirectory dir("velctl-group");
    const std::string file = (dir / "fw.cry").string();
    // Three different records: vel-sim stores a repeat of the record before only once.
    std::string content;
    for (int i = 0; i < 3 * 24; ++i)
        content += static_cast<char>('a' + i % 26);
    std::ofstream(file) << content;
    vel::SimProcess sim(VEL_SIM_PATH, {"--multicast", "230.10.10.11", "--interface", "lo", "--unit",
                                       "1A07@192.168.1.20:4000", "--image-dir", dir.path().string()});
    ASSERT_TRUE(sim.ready());

    const VelctlCopy velctl; // no INI file found
    const VelctlRun run = RunVelctl({"-v", "--wait", "0.5", "program", file, "--unit", "1A07"}, velctl.program());

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("requests go to 230.10.10.11:16388\nvelctl: configuration: none\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("replies from other addresses"), std::string::npos) << run.err;
    // vel-sim holds the group's port on this host without sharing it: the
    // watch for other masters is off, and -v says so.
    EXPECT_NE(run.err.find("velctl: cannot watch 230.10.10.11 for other masters' requests: "), std::string::npos)
        << run.err;
    std::ifstream image(dir / "1A07.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(image), {}), content);
}

} // namespace
