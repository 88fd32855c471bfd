/*
 * Feeds argument lists to ReadCommandLine in process and checks either the Invocation it returns
 * or the Failure it throws. The places searched for an INI file are passed in, so most tests
 * search nowhere and the last one searches a temporary directory. No command is carried out, and
 * no unit is needed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "temporary_directory.h"
#include "vocabulary/exit_code.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::Invocation;
using vel::ctl::ReadCommandLine;
namespace fs = std::filesystem;

// No INI file anywhere: the tests see what the command line says alone.
const vel::ctl::ConfigurationSearch kNowhere{{}, {{}, {}}};

// For lines that must be accepted: a refusal throws out of here and fails the test. argv[0] is
// added, so callers give only what follows the program name.
Invocation read(std::initializer_list<const char*> arguments, const vel::ctl::ConfigurationSearch& search = kNowhere)
{
    std::vector<const char*> argv{"velctl"};
    argv.insert(argv.end(), arguments);
    return *ReadCommandLine(static_cast<int>(argv.size()), argv.data(), search);
}

// The file is the only positional argument of program; units come from --unit, by id in either
// letter case or by IP address, or from --all, which leaves the list empty.
TEST(CommandLine, ProgramNamesOneUnitOrListsSeveral)
{
    const Invocation one = read({"program", "fw.cry", "--unit", "1a07"});
    ASSERT_EQ(one.units.size(), 1u);
    EXPECT_EQ(one.units[0].ref, vel::ctl::UnitRef(vel::TargetId{0x1A, 0x07}));
    EXPECT_EQ(one.file, "fw.cry");

    const Invocation listed = read({"program", "fw.cry", "--unit", "1A07", "--unit", "192.168.1.21"});
    EXPECT_EQ(listed.units.size(), 2u);
    EXPECT_EQ(listed.file, "fw.cry");

    const Invocation all = read({"program", "fw.cry", "--all", "--capture"});
    EXPECT_TRUE(all.allUnits && all.capture && all.units.empty());
    EXPECT_EQ(all.file, "fw.cry");
}

TEST(CommandLine, TimeoutAndRetriesDefaultByCommand)
{
    const Invocation program = read({"program", "fw.cry", "--unit", "1A07"});
    EXPECT_EQ(program.common.timeout, 500ms);
    EXPECT_EQ(program.common.retries, 4);
    EXPECT_EQ(read({"erase", "1A07"}).common.timeout, 20s);
    EXPECT_EQ(read({"capture", "1A07"}).common.timeout, 10s);
    // Options may stand before the command as well as after it. Times are given in seconds and
    // kept in milliseconds, so 0.25 becomes 250 and 2.5 becomes 2500.
    const Invocation given =
        read({"--wait", "0.25", "reset", "1A07", "--timeout", "2.5", "--retries", "1", "--address", "127.0.0.1"});
    EXPECT_EQ(given.common.locateWait, 250ms);
    EXPECT_EQ(given.common.timeout, 2500ms);
    EXPECT_EQ(given.common.retries, 1);
    EXPECT_EQ(given.common.address, "127.0.0.1");
    EXPECT_EQ(read({"locate"}).common.address, "230.10.10.11");
}

TEST(CommandLine, CommandsCarryTheirRequest)
{
    EXPECT_EQ(read({"erase", "1A07"}).erase, vel::wire::Command::EraseDevice);
    EXPECT_EQ(read({"erase", "1A07", "--program"}).erase, vel::wire::Command::EraseProgramMemory);
    EXPECT_EQ(read({"erase", "1A07", "--data"}).erase, vel::wire::Command::EraseDataMemory);
    // Octets may be hexadecimal with 0x, but a leading zero does not mean octal: 0xC0 is 192 and
    // 020 is 20, not 16.
    EXPECT_EQ(read({"set-ip", "1A07", "0xC0.168.1.020"}).newAddress, (vel::ctl::IpOctets{192, 168, 1, 20}));
    EXPECT_EQ(read({"set-ip", "1A07", "224.0.0.1", "--force"}).newAddress, (vel::ctl::IpOctets{224, 0, 0, 1}));
    // A host name is kept as typed, not replaced by an address.
    EXPECT_EQ(read({"--address", "units.example", "locate"}).common.address, "units.example");
}

TEST(CommandLine, RefusesMalformedCommandsAsUsageErrors)
{
    // Several rows sit just past a limit. 11A07 and FFFFFFFFF1A07 both end in 1A07, so cutting
    // them to 16 bits would address a real id. 1e-9 is above zero but far below one millisecond,
    // 1e300 is too large for any millisecond count, and nan slips through plain range comparisons.
    const std::vector<std::vector<const char*>> cases{
        {},
        {"nonsense"},
        {"program", "fw.cry"},
        {"program", "1A07", "fw.cry"},
        {"program", "1A07", "fw.cry", "--unit", "1A08"},
        {"program", "fw.cry", "--unit", "1A07", "--expect", "1"},
        {"program", "fw.cry", "--all", "--unit", "1A08"},
        {"capture", "ZZZZ"},
        {"erase", "1A07", "--program", "--data"},
        {"set-ip", "1A07", "192.168.1"},
        {"set-ip", "1A07", "192.168.1.256"},
        {"reset", "11A07"},
        {"reset", "FFFFFFFFF1A07"},
        {"reset", "1A07", "--timeout", "0"},
        {"reset", "1A07", "--timeout", "1e300"},
        {"reset", "1A07", "--timeout", "1e-9"},
        {"locate", "--wait", "nan"},
        {"locate", "--wait", "inf"},
        {"locate", "--wait", "0"},
        {"locate", "--address", "127.0.0.256"},
        {"locate", "--address", "127.0.0.5:16388"},
        {"locate", "--address", "bad_host!"},
        {"locate", "--address", "127.0.0.5", "--config", "/dev/null"},
        {"locate", "--config", "/dev/null"},
        {"set-ip", "1A07", "0.0.0.0"},
        {"set-ip", "1A07", "255.255.255.255"},
        {"set-ip", "1A07", "127.0.0.9"},
        {"set-ip", "1A07", "239.1.2.3"},
        {"reset", "1A07", "--retries", "-1"},
        {"locate", "--bogus"},
    };
    for (const auto& arguments : cases) {
        std::vector<const char*> argv{"velctl"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string shown;
        for (const char* argument : arguments)
            shown += std::string(argument) + " ";
        try {
            // Reaching the next statement means the line was accepted. That is recorded without
            // stopping, so one run reports every row that went wrong; an exception of another type
            // is not caught here.
            ReadCommandLine(static_cast<int>(argv.size()), argv.data(), kNowhere);
            ADD_FAILURE() << "accepted: " << shown;
        } catch (const vel::ctl::Failure& failure) {
            EXPECT_EQ(failure.exit(), vel::ctl::ExitCode::Usage) << shown;
        }
    }
}

// Without --address and --config velctl reads the window's INI file: beside
// its executable (as vel-loader.INI), then the user's folder, then the
// system's.  Each row writes the files named (dir/bin holds velctl) and gives
// the options; the file read and what it says are expected.
TEST(CommandLine, WithoutAddressOrConfigReadsTheWindowsIniFile)
{
    // Only paths under this directory are searched, so INI files installed on the machine cannot
    // affect the result.
    const TemporaryDirectory dir("velctl-ini");
    const vel::ctl::ConfigurationSearch search{dir / "bin/velctl", {dir / "user", dir / "system"}};
    const std::string beside = "bin/vel-loader.INI", user = "user/vel-loader/vel-loader.ini",
                      system = "system/vel-loader/vel-loader.ini", given = "station.ini";
    const std::string net = "[Net]\nAddress=127.0.0.9\nInterface=lo\n";
    // Only the first file found counts, and nothing is merged from later ones: in the third row
    // the user's file has no Interface, and the system's "lo" does not fill the gap. An option
    // replaces just its own value, so --interface eth1 keeps the file's address, while --address
    // keeps any file from being read.
    const struct {
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<const char*> options;
        std::string read; // empty: none
        std::string address;
        std::vector<std::string> interfaces;
    } cases[] = {
        {{}, {}, "", "230.10.10.11", {}},
        {{{system, net}}, {}, system, "127.0.0.9", {"lo"}},
        {{{user, "[net]\naddress = 127.0.0.8\n"}, {system, net}}, {}, user, "127.0.0.8", {}},
        {{{beside, "[Net]\nAddress=127.0.0.7\n"}, {user, net}}, {}, beside, "127.0.0.7", {}},
        {{{user, "[Net]\nInterface=lo\n"}}, {}, user, "230.10.10.11", {"lo"}},
        {{{user, net}}, {"--interface", "eth1"}, user, "127.0.0.9", {"eth1"}},
        {{{user, net}}, {"--address", "127.0.0.5"}, "", "127.0.0.5", {}},
        {{{user, net}, {given, "[Net]\nAddress=127.0.0.6\n"}}, {"--config", "GIVEN"}, given, "127.0.0.6", {}},
    };
    for (const auto& c : cases) {
        // Clears what the previous row wrote; a file left beside velctl would win over those of
        // the following rows.
        fs::remove_all(dir.path() / "bin");
        fs::remove_all(dir.path() / "user");
        fs::remove_all(dir.path() / "system");
        fs::create_directories(dir / "bin");
        for (const auto& [name, content] : c.files) {
            fs::create_directories((dir / name).parent_path());
            std::ofstream(dir / name) << content;
        }
        // Stands in for the word GIVEN, as the directory's name is known only at run time. argv
        // keeps a pointer into this string, so it has to outlive the call.
        const std::string givenPath = (dir / given).string();
        std::vector<const char*> argv{"velctl", "locate"};
        for (const char* option : c.options)
            argv.push_back(std::string_view(option) == "GIVEN" ? givenPath.c_str() : option);
        const auto invocation = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), search);
        const std::string shown = testing::PrintToString(c.options) + " " + testing::PrintToString(c.files);
        // The invocation reports which file was read, and an empty path when none was.
        EXPECT_EQ(invocation->common.config, c.read.empty() ? "" : (dir / c.read).string()) << shown;
        EXPECT_EQ(invocation->common.address, c.address) << shown;
        EXPECT_EQ(invocation->common.interfaces, c.interfaces) << shown;
    }

    // A found file's address is checked as --address is, naming the file.
    std::ofstream(dir / user) << "[Net]\nAddress=127.0.0.9:16388\n";
    // The last row left the user's folder in place and no INI file beside velctl, so the search
    // comes to the file just written.
    std::vector<const char*> argv{"velctl", "locate"};
    try {
        ReadCommandLine(static_cast<int>(argv.size()), argv.data(), search);
        ADD_FAILURE() << "accepted an address with a port";
    } catch (const vel::ctl::Failure& failure) {
        EXPECT_EQ(failure.exit(), vel::ctl::ExitCode::Usage);
        // The user typed no address here, so the message has to say which file and key hold the
        // bad one.
        EXPECT_NE(std::string(failure.what()).find("[Net] Address in " + (dir / user).string()), std::string::npos)
            << failure.what();
    }
}

} // namespace
