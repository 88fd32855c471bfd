// velctl without --address or --config reads the window's INI file: beside
// its executable, else in the user's folder; --address wins over both, and
// with neither file requests go to the units' group.  The file read is named
// in -v's lines and in the start event.  In a private network namespace, as
// requests may go to the group.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "in_private_network.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_copy.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(VelctlConfiguration, WithoutAddressOrConfigReadsTheWindowsIniFile)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.25.11:16388", "--unit", "1A07@192.168.1.20:4000"});
    ASSERT_TRUE(sim.ready());
    const VelctlCopy velctl;
    fs::create_directories(velctl.userIni().parent_path());
    const std::string beside = velctl.besideIni().string(), user = velctl.userIni().string();
    const auto write = [](const std::string& file, const std::string& address) {
        std::ofstream(file) << "[Net]\nAddress=" << address << "\n";
    };

    const struct {
        std::string besideAddress; // empty: no file
        std::string userAddress;
        Lines options;
        int exitCode;
        std::string address;
        std::string read; // empty: none
    } cases[] = {
        {"", "127.0.25.11", {}, 0, "127.0.25.11", user},
        {"127.0.25.11", "127.0.25.99", {}, 0, "127.0.25.11", beside},
        {"127.0.25.99", "127.0.25.99", {"--address", "127.0.25.11"}, 0, "127.0.25.11", ""},
        {"", "", {}, 3, "230.10.10.11", ""},
    };
    for (const auto& c : cases) {
        fs::remove(beside);
        fs::remove(user);
        if (!c.besideAddress.empty())
            write(beside, c.besideAddress);
        if (!c.userAddress.empty())
            write(user, c.userAddress);
        for (const bool json : {false, true}) {
            Lines arguments{json ? "--json" : "-v", "--wait", "0.3"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.insert(arguments.end(), {"reset", "1A07"});
            const VelctlRun run = RunVelctl(arguments, velctl.program());
            const std::string shown = c.besideAddress + " " + c.userAddress + (json ? " --json" : " -v");

            EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.out << run.err;
            if (json) {
                const nlohmann::json start = nlohmann::json::parse(run.outLines().at(0));
                EXPECT_EQ(start["address"], c.address) << shown;
                EXPECT_EQ(start["config"], c.read.empty() ? nlohmann::json() : nlohmann::json(c.read)) << shown;
            } else {
                EXPECT_NE(run.err.find("velctl: requests go to " + c.address +
                                       ":16388\nvelctl: configuration: " + (c.read.empty() ? "none" : c.read) + "\n"),
                          std::string::npos)
                    << shown << run.err;
            }
        }
    }
}

// An INI file that exists but cannot be read ends velctl with exit 2 and a
// message that names the file and the cause, whether velctl found it or was
// given it: never a request to the default group, never a hang on a FIFO.
// `timeout` ends a velctl that hangs all the same.
TEST(VelctlConfiguration, AnIniFileThatCannotBeReadEndsItWithExit2NamingTheFile)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    vel::SimProcess sim(VEL_SIM_PATH,
                        {"--multicast", "230.10.10.11", "--interface", "lo", "--unit", "1A07@192.168.1.20"});
    ASSERT_TRUE(sim.ready());
    const VelctlCopy velctl;
    const fs::path folder = velctl.besideIni().parent_path();
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    fs::create_directories(folder / "folder.ini");
    fs::create_symlink("/dev/zero", folder / "zero.ini");
    std::ofstream(folder / "utf16.ini", std::ios::binary) << std::string("\xFF\xFE[\0N\0e\0t\0]\0", 12);
    std::ofstream(folder / "open.ini") << "[Net\nAddress=127.0.0.1\n";

    const struct {
        fs::path file;
        bool found; // as the window's file beside velctl, not given with --config
        std::string cause;
    } cases[] = {
        {folder / "fifo.ini", false, "is a FIFO, not a regular file"},
        {folder / "fifo.ini", true, "is a FIFO, not a regular file"},
        {folder / "utf16.ini", false, "is UTF-16 text; save it as UTF-8"},
        {folder / "utf16.ini", true, "is UTF-16 text; save it as UTF-8"},
        {folder / "folder.ini", false, "is a folder, not a regular file"},
        {folder / "zero.ini", false, "is a device, not a regular file"},
        {folder / "open.ini", true, "line 1: the section name has no closing ]"},
    };
    for (const auto& c : cases) {
        fs::remove(velctl.besideIni());
        Lines arguments{"10", velctl.program(), "-v", "--wait", "0.3"};
        std::string named = c.file.string();
        if (c.found) {
            fs::create_symlink(c.file, velctl.besideIni());
            named = velctl.besideIni().string();
        } else {
            arguments.insert(arguments.end(), {"--config", named});
        }
        arguments.insert(arguments.end(), {"reset", "1A07"});
        const VelctlRun run = RunVelctl(arguments, "/usr/bin/timeout");
        const std::string shown = named + (c.found ? " found" : " given");

        EXPECT_EQ(run.exitCode, 2) << shown << run.out << run.err;
        EXPECT_NE(run.err.find("config " + named + ": " + c.cause), std::string::npos) << shown << run.err;
        EXPECT_EQ(run.err.find("requests go to"), std::string::npos) << shown << run.err;
    }
}

// A --config that another user may not read: the cause is said, not "has no
// [Net] Address".  velctl runs as nobody (setpriv), as root reads anything.
TEST(VelctlConfiguration, AConfigThatCannotBeOpenedIsReportedWithTheCause)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    TemporaryDirectory dir("velctl-unreadable");
    const fs::path ini = dir / "vel-loader.ini";
    std::ofstream(ini) << "[Net]\nAddress=127.0.0.1\n";
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const VelctlRun run = RunVelctl({"--reuid=65534", "--regid=65534", "--clear-groups", "--", VELCTL_BINARY,
                                     "--config", ini.string(), "reset", "1A07"},
                                    "/usr/bin/setpriv");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("velctl: config " + ini.string() + ": cannot be opened: Permission denied"),
              std::string::npos)
        << run.err;
}

} // namespace
