/*
 * Checks how the configuration file is searched for, read, refused and written, each test working
 * in a temporary folder of its own. Most tests are tables: a row gives the file text or the files
 * present, and the loop writes them and compares what the `vel` functions return. The writing
 * tests read their result back through the same readers, so that writer and reader agree on where
 * a key counts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "config/net_settings_file.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;

class ConfigurationTest : public testing::Test {
protected:
    // The stream is a temporary, so the file is closed and complete before its path is returned.
    // Binary mode keeps CR LF and NUL bytes as the rows give them. The parent folder must already
    // exist, since a failed open is not reported here.
    fs::path Write(std::string_view name, std::string_view content) const
    {
        const fs::path file = dir / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    TemporaryDirectory temporary{"vel-config"};
    // Initialised from `temporary`, so it must stay declared after it.
    const fs::path dir = temporary.path();
};

TEST_F(ConfigurationTest, PathAppendsUpperCaseIniToAnExtensionlessExecutable)
{
    // No user's folder and a system folder that does not exist: nothing can be found, so the
    // result is the default name beside the executable. An extension is replaced, not added to.
    const vel::ConfigurationDirs none{{}, dir / "no-system"};
    EXPECT_EQ(vel::ConfigurationPath(dir / "vel-loader", none), dir / "vel-loader.INI");
    EXPECT_EQ(vel::ConfigurationPath(dir / "vel-loader.exe", none), dir / "vel-loader.INI");
}

// Each row writes the files named and expects the one found; the user's and
// the system's folders are dir/user and dir/system.  Without a user's folder
// the system's is next.
TEST_F(ConfigurationTest, PathTakesTheFirstFileThatExistsBesideTheExecutableThenUserThenSystem)
{
    // The folder counts before the spelling: `.ini` beside the executable beats the user's file,
    // while within that folder `.INI` beats `.ini`. In the last row the user's files lie in the
    // wrong folder or have the upper-case ending, so neither is found and the default beside the
    // executable comes back.
    const struct {
        std::vector<std::string_view> files;
        std::string_view found;
    } cases[] = {
        {{}, "bin/vel-loader.INI"},
        {{"bin/vel-loader.ini"}, "bin/vel-loader.ini"},
        {{"bin/vel-loader.ini", "bin/vel-loader.INI"}, "bin/vel-loader.INI"},
        {{"bin/vel-loader.INI", "user/vel-loader/vel-loader.ini"}, "bin/vel-loader.INI"},
        {{"bin/vel-loader.ini", "user/vel-loader/vel-loader.ini"}, "bin/vel-loader.ini"},
        {{"user/vel-loader/vel-loader.ini", "system/vel-loader/vel-loader.ini"}, "user/vel-loader/vel-loader.ini"},
        {{"system/vel-loader/vel-loader.ini"}, "system/vel-loader/vel-loader.ini"},
        {{"user/vel-loader.ini", "user/vel-loader/vel-loader.INI"}, "bin/vel-loader.INI"},
    };
    for (const auto& c : cases) {
        // A file left from the row before could be found first, so each row starts from an empty
        // tree.
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        for (std::string_view file : c.files) {
            fs::create_directories((dir / file).parent_path());
            Write(file, "");
        }
        EXPECT_EQ(vel::ConfigurationPath(dir / "bin" / "vel-loader", {dir / "user", dir / "system"}), dir / c.found)
            << testing::PrintToString(c.files);
    }
    // The last row's files are still there, but none of them is in a place that is searched.
    fs::create_directories(dir / "system/vel-loader");
    Write("system/vel-loader/vel-loader.ini", "");
    EXPECT_EQ(vel::ConfigurationPath(dir / "bin" / "vel-loader", {{}, dir / "system"}),
              dir / "system/vel-loader/vel-loader.ini");
}

// What velctl asks: which file, if any, it read.  A program that cannot tell
// where it lies searches the folders alone.
TEST_F(ConfigurationTest, FindNamesNoFileWhenNoneExistsAndSkipsAnUnknownExecutable)
{
    const vel::ConfigurationDirs dirs{dir / "user", dir / "system"};
    fs::create_directories(dir / "bin");
    // Unlike `ConfigurationPath`, which would give the default name here, this tells that there is
    // no file.
    EXPECT_EQ(vel::FindConfiguration(dir / "bin" / "vel-loader", dirs), std::nullopt);
    Write("bin/vel-loader.INI", "");
    EXPECT_EQ(vel::FindConfiguration(dir / "bin" / "vel-loader", dirs), dir / "bin/vel-loader.INI");
    // The file beside the executable still exists; the empty path alone keeps it from being found.
    EXPECT_EQ(vel::FindConfiguration({}, dirs), std::nullopt);
    fs::create_directories(dir / "system/vel-loader");
    Write("system/vel-loader/vel-loader.ini", "");
    EXPECT_EQ(vel::FindConfiguration({}, dirs), dir / "system/vel-loader/vel-loader.ini");
}

TEST(ConfigurationDirs, UserFolderIsXdgConfigHomeOrElseDotConfigInHome)
{
    // An empty or relative `XDG_CONFIG_HOME` counts as unset and gives way to `.config` in `HOME`.
    // With neither variable the user's folder is empty, which the search passes over.
    const struct {
        const char* configHome; // null: unset
        const char* home;
        std::string_view user;
    } cases[] = {
        {"/xdg", "/home/tech", "/xdg"},
        {nullptr, "/home/tech", "/home/tech/.config"},
        {"", "/home/tech", "/home/tech/.config"},
        {"relative/dir", "/home/tech", "/home/tech/.config"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Null has to unset the variable, because one set to an empty text is a case of its own in
        // the table.
        const auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
        set("XDG_CONFIG_HOME", c.configHome);
        set("HOME", c.home);
        const vel::ConfigurationDirs dirs = vel::ConfigurationDirsFromEnvironment();
        EXPECT_EQ(dirs.user, c.user) << (c.configHome ? c.configHome : "(unset)");
        EXPECT_EQ(dirs.system, "/etc/xdg");
    }
}

TEST_F(ConfigurationTest, MissingFileGivesTheDefaultAddress)
{
    EXPECT_EQ(vel::ReadTargetAddress(dir / "absent.INI"), "230.10.10.11");
}

TEST_F(ConfigurationTest, ReadsAddressOfSectionNet)
{
    const struct {
        std::string_view ini;
        std::string_view address;
    } cases[] = {
        {"[Net]\nAddress=127.0.0.5\n", "127.0.0.5"},
        {"[net]\nADDRESS=127.0.0.5\n", "127.0.0.5"},
        {"[Net]\r\nAddress=127.0.0.5\r\n", "127.0.0.5"},
        {"\xEF\xBB\xBF[Net]\nAddress=127.0.0.5\n", "127.0.0.5"},
        {"[Net]\n  Address =   127.0.0.5  \n", "127.0.0.5"},
        {"[Net]\nAddress=\"127.0.0.5\"\n", "127.0.0.5"},
        {"; comment\n[Other]\nAddress=127.0.0.6\n[Net]\nAddress=127.0.0.5\n", "127.0.0.5"},
        {"[Net]\nAddress=127.0.0.5\nAddress=127.0.0.6\n", "127.0.0.5"},
        {"[Net]\nPort=16388\n", "230.10.10.11"},
        {"[Other]\nAddress=127.0.0.6\n", "230.10.10.11"},
        {"Address=127.0.0.6\n[Net]\n", "230.10.10.11"},
        {"[Net]\n;Address=127.0.0.6\n", "230.10.10.11"},
        {"", "230.10.10.11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vel::ReadTargetAddress(Write("vel-loader.INI", c.ini)), c.address) << c.ini;
}

TEST_F(ConfigurationTest, TracePathIsReadLikeAddressAndTakenFromTheIniFolder)
{
    // A `Trace` key without a value is the same as none: no trace is written to an empty name.
    const struct {
        std::string_view ini;
        std::optional<fs::path> trace; // relative to the INI file's folder
    } cases[] = {
        {"[Net]\nAddress=127.0.0.5\n", std::nullopt},
        {"[Net]\nTrace=\n", std::nullopt},
        {"[Other]\nTrace=vel.pcap\n", std::nullopt},
        {"[net]\n  TRACE = \"vel.pcap\"  \n", "vel.pcap"},
        {"[Net]\nTrace=traces/vel.pcap\n", "traces/vel.pcap"},
        {"[Net]\nTrace=/var/tmp/vel.pcap\n", "/var/tmp/vel.pcap"},
    };
    for (const auto& c : cases) {
        const auto read = vel::ReadTracePath(Write("vel-loader.INI", c.ini));
        // Asserted, not expected, because an empty `read` must not be dereferenced below.
        ASSERT_EQ(read.has_value(), c.trace.has_value()) << c.ini;
        if (c.trace) {
            // Joining an absolute path to `dir` gives the absolute path alone, so this one line
            // covers relative and absolute rows: `/var/tmp/vel.pcap` stays as it is.
            EXPECT_EQ(*read, dir / *c.trace) << c.ini;
        }
    }
    EXPECT_EQ(vel::ReadTracePath(dir / "absent.INI"), std::nullopt);
}

TEST_F(ConfigurationTest, ReadsInterfaceOfSectionNetBesideAddress)
{
    // An empty `Interface` and a missing one both read as an empty text. The address is read from
    // the same file to show that neither key disturbs the other.
    const struct {
        std::string_view ini;
        std::string_view interfaceChoice;
        std::string_view address;
    } cases[] = {
        {"[Net]\nAddress=230.10.10.11\nInterface=eth1\n", "eth1", "230.10.10.11"},
        {"[NET]\ninterface = \"10.0.0.7\"\nAddress=127.0.0.5\n", "10.0.0.7", "127.0.0.5"},
        {"[Net]\nInterface=\n", "", "230.10.10.11"},
        {"[Other]\nInterface=eth1\n[Net]\nAddress=127.0.0.5\n", "", "127.0.0.5"},
    };
    for (const auto& c : cases) {
        const fs::path ini = Write("vel-loader.INI", c.ini);
        EXPECT_EQ(vel::ReadInterface(ini), c.interfaceChoice) << c.ini;
        EXPECT_EQ(vel::ReadTargetAddress(ini), c.address) << c.ini;
    }
    EXPECT_EQ(vel::ReadInterface(dir / "absent.INI"), "");
}

// Files that exist but cannot be used: each reader refuses them with a
// message naming the file and the cause, and a FIFO or a device neither
// blocks nor is read to its end.
TEST_F(ConfigurationTest, RefusesWhatCannotBeReadAsTextNamingTheFileAndTheCause)
{
    fs::create_directories(dir / "folder.INI");
    // Nothing ever writes to this FIFO, so a reader that opened it in the ordinary blocking way
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.INI").c_str(), 0600), 0);
    // The link is followed, so the cause names the device behind it; reading it would never reach
    // an end.
    fs::create_symlink("/dev/zero", dir / "zero.INI");
    // The length is given because the text holds NUL bytes: 2 bytes of byte order mark and 5
    // characters of 2 bytes each make 12.
    const std::string utf16("\xFF\xFE[\0N\0e\0t\0]\0\n\0", 12);
    // The 24 bytes at the start are a valid setting and push the file just past the limit, so a
    // reader that took only the first part would wrongly succeed.
    const std::string large = "[Net]\nAddress=127.0.0.5\n" + std::string(vel::kConfigurationSizeLimit, ';');
    const struct {
        fs::path file;
        std::string_view cause;
    } cases[] = {
        {dir / "folder.INI", "is a folder, not a regular file"},
        {dir / "fifo.INI", "is a FIFO, not a regular file"},
        {dir / "zero.INI", "is a device, not a regular file"},
        {Write("utf16.INI", utf16), "is UTF-16 text; save it as UTF-8"},
        {Write("nul.INI", std::string("[Net]\nAddress=127.0.0.5\0\n", 25)), "holds NUL bytes, so it is not UTF-8 text"},
        {Write("open.INI", "[Other]\nX=1\n[Net\nAddress=127.0.0.5\n"), "line 3: the section name has no closing ]"},
        {Write("large.INI", large), "is larger than 1 MiB, too large for a configuration file"},
    };
    for (const auto& c : cases) {
        const std::string message = c.file.string() + ": " + std::string(c.cause);
        // Only a `ConfigurationError` with exactly this message passes. A reader that returns
        // normally falls through to the failure at the end.
        const auto refused = [&](const auto& read) {
            try {
                read(c.file);
            } catch (const vel::ConfigurationError& error) {
                EXPECT_EQ(error.what(), message);
                return;
            }
            ADD_FAILURE() << "read " << c.file;
        };
        refused([](const fs::path& file) { vel::ReadTargetAddress(file); });
        refused([](const fs::path& file) { vel::FindTargetAddress(file); });
        refused([](const fs::path& file) { vel::ReadInterface(file); });
        refused([](const fs::path& file) { vel::ReadTracePath(file); });
    }
}

// A file whose presence cannot be told is found, so that reading it says
// why; only one that is not there lets the search go on.
TEST_F(ConfigurationTest, FindTakesAFileBehindADanglingLinkAsAbsentAndAFolderOfThatNameAsFound)
{
    const vel::ConfigurationDirs dirs{dir / "user", dir / "system"};
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "system/vel-loader");
    Write("system/vel-loader/vel-loader.ini", "");
    // The link itself exists but its target does not, so the search goes on as far as the system's
    // folder.
    fs::create_symlink(dir / "nowhere", dir / "bin/vel-loader.INI");
    EXPECT_EQ(vel::FindConfiguration(dir / "bin" / "vel-loader", dirs), dir / "system/vel-loader/vel-loader.ini");
    // The user's folder is searched before the system's, so this folder hides a file that could be
    // read.
    fs::create_directories(dir / "user/vel-loader/vel-loader.ini");
    EXPECT_EQ(vel::FindConfiguration(dir / "bin" / "vel-loader", dirs), dir / "user/vel-loader/vel-loader.ini");
}

// What the Network dialog writes: the two keys set where the reader takes
// them from, every other line kept, and the result read back as written.
TEST_F(ConfigurationTest, NetSettingsAreWrittenWhereTheReaderTakesThemKeepingEveryOtherLine)
{
    // A missing key goes directly below the first `[Net]` heading, and a missing section goes at
    // the end, after the last line has been given its line break. An empty interface adds no line,
    // but empties one that is there. In the fifth row `Address` is replaced in the second section,
    // where the reader finds it first, and its later duplicate stays. New lines take the CR LF of
    // the file.
    const struct {
        std::string_view before;
        std::string_view interfaceChoice;
        std::string_view after;
    } cases[] = {
        {"", "", "[Net]\nAddress=127.0.9.2\n"},
        {"; site\n[Other]\nX=1", "lo", "; site\n[Other]\nX=1\n[Net]\nAddress=127.0.9.2\nInterface=lo\n"},
        {"[Net]\nTrace=a.pcap\n", "", "[Net]\nAddress=127.0.9.2\nTrace=a.pcap\n"},
        {"[Net]\r\n  address = 127.0.0.5 ; old\r\nInterface=eth1\r\n", "",
         "[Net]\r\nAddress=127.0.9.2\r\nInterface=\r\n"},
        {"[Other]\nAddress=1.2.3.4\n[net]\nTrace=t\n[Net]\nAddress=127.0.0.5\nAddress=127.0.0.6\n", "lo",
         "[Other]\nAddress=1.2.3.4\n[net]\nInterface=lo\nTrace=t\n[Net]\nAddress=127.0.9.2\nAddress=127.0.0.6\n"},
        {"\xEF\xBB\xBF[Net]\nAddress=127.0.0.5\n", "", "\xEF\xBB\xBF[Net]\nAddress=127.0.9.2\n"},
    };
    for (const auto& c : cases) {
        const std::string written = vel::WithNetSettings(c.before, "127.0.9.2", std::string(c.interfaceChoice));
        EXPECT_EQ(written, c.after) << c.before;
        const fs::path ini = Write("written.INI", written);
        EXPECT_EQ(vel::ReadTargetAddress(ini), "127.0.9.2") << c.before;
        EXPECT_EQ(vel::ReadInterface(ini), c.interfaceChoice) << c.before;
    }
}

TEST_F(ConfigurationTest, ConfigurationFileIsReplacedWholeWithItsFolderMade)
{
    const fs::path file = vel::ConfigurationFileIn(dir / "user");
    EXPECT_EQ(file, dir / "user/vel-loader/vel-loader.ini");
    vel::WriteConfigurationFile(file, "[Net]\nAddress=127.0.9.2\n");
    // The first write has to make the folders; the second meets an existing file and must replace
    // it.
    vel::WriteConfigurationFile(file, "[Net]\nAddress=127.0.9.3\n");
    EXPECT_EQ(vel::ReadTargetAddress(file), "127.0.9.3");
    // One entry in the folder means that no helper file is left beside the configuration.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    // A folder already has the name, so the file cannot be put in place.
    fs::create_directories(dir / "taken");
    EXPECT_THROW(vel::WriteConfigurationFile(dir / "taken", "x"), vel::ConfigurationError);
}

} // namespace
