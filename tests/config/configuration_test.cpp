#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "ui/configuration.h"

namespace {

namespace fs = std::filesystem;

class ConfigurationTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vel-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }

    void TearDown() override { fs::remove_all(dir); }

    fs::path Write(std::string_view name, std::string_view content) const
    {
        const fs::path file = dir / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    fs::path dir;
};

TEST_F(ConfigurationTest, PathAppendsUpperCaseIniToAnExtensionlessExecutable)
{
    EXPECT_EQ(vel::ConfigurationPath(dir / "vel-loader"), dir / "vel-loader.INI");
    EXPECT_EQ(vel::ConfigurationPath(dir / "vel-loader.exe"), dir / "vel-loader.INI");
}

TEST_F(ConfigurationTest, PathUsesLowerCaseIniOnlyWhenNoUpperCaseOneExists)
{
    Write("vel-loader.ini", "");
    EXPECT_EQ(vel::ConfigurationPath(dir / "vel-loader"), dir / "vel-loader.ini");

    Write("vel-loader.INI", "");
    EXPECT_EQ(vel::ConfigurationPath(dir / "vel-loader"), dir / "vel-loader.INI");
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
        ASSERT_EQ(read.has_value(), c.trace.has_value()) << c.ini;
        if (c.trace) {
            EXPECT_EQ(*read, dir / *c.trace) << c.ini;
        }
    }
    EXPECT_EQ(vel::ReadTracePath(dir / "absent.INI"), std::nullopt);
}

} // namespace
