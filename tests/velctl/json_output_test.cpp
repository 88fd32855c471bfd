// velctl --json with arguments that are not UTF-8, on every command: each
// line on stdout is still a JSON object, the last one tells the exit code,
// and the bytes that are not UTF-8 read as U+FFFD.  In a private network
// namespace, so that a host name that does not resolve is never asked of a
// name server off the machine.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "in_private_network.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kNotUtf8 = "\xff\xfe\xc3";
constexpr const char* kReplacement = "\xef\xbf\xbd"; // U+FFFD in UTF-8

TEST(VelctlJsonOutput, ArgumentsThatAreNotUtf8GiveValidJsonOnEveryCommand)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    const TemporaryDirectory temporary("velctl-json");
    const fs::path& dir = temporary.path();
    const std::string bad = kNotUtf8;
    const std::string file = (dir / ("fw" + bad + ".cry")).string();
    std::ofstream(file) << std::string(48, 'r');
    vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.19.21:16388", "--unit", "1A07@192.168.1.20:4000"});
    ASSERT_TRUE(sim.ready());

    const struct {
        Lines arguments;
        int exitCode; // -1: a usage or I/O error, whichever the address reading gives
    } cases[] = {
        {{"capture", bad}, 2},
        {{"erase", bad}, 2},
        {{"reset", "1A07" + bad}, 2},
        {{"set-ip", "1A07", "10.0.0." + bad}, 2},
        {{"program", (dir / bad).string(), "--unit", "1A07"}, 6},
        {{"program", file, "--unit", "1A07", "--unit", bad}, 2},
        {{"program", file, "--unit", "1A07"}, 0},
        {{"--config", (dir / bad).string(), "locate"}, 2},
        {{"--address", "unit" + bad, "locate"}, -1},
        {{"--address", bad + "127.0.19.21", "reset", "1A07"}, -1},
    };
    for (const auto& c : cases) {
        Lines arguments{"--json", "--wait", "0.3"};
        // --config excludes --address.
        if (c.arguments.front() != "--config")
            arguments.insert(arguments.end(), {"--address", "127.0.19.21"});
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const VelctlRun run = RunVelctl(arguments);
        const std::string name = c.arguments.front() + " " + c.arguments.back();

        const Lines lines = run.outLines();
        ASSERT_FALSE(lines.empty()) << name << ": " << run.exitCode << run.err;
        for (const std::string& line : lines)
            ASSERT_TRUE(nlohmann::json::accept(line)) << name << ": " << line;
        const auto last = nlohmann::json::parse(lines.back());
        EXPECT_EQ(last["exit_code"], run.exitCode) << name << ": " << lines.back();
        if (c.exitCode >= 0) {
            EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << lines.back();
        } else {
            EXPECT_TRUE(run.exitCode == 2 || run.exitCode == 6) << name << ": " << run.exitCode;
        }
        if (run.exitCode != 0) {
            EXPECT_NE(run.out.find(kReplacement), std::string::npos) << name << ": " << run.out;
        }
    }
}

} // namespace
