#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST_F(ConfigurationTest, ReadsInterfaceOfSectionNetBesideAddress)
{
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

} // namespace
