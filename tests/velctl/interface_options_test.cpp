// Choosing the interfaces a run searches: options, the INI key, which
// interfaces --all-interfaces takes, and how the units table shows them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "exchange/interface_choice.h"
#include "output/unit_table.h"
#include "reply_builder.h"
#include "temporary_directory.h"
#include "vocabulary/exit_code.h"

namespace {

using vel::ctl::CommonOptions;
using Names = std::vector<std::string>;

// Runs the real parser on the given words and hands back only the common options. The result is
// dereferenced unchecked, so the words must form a command that parses; a refused one leaves as a
// thrown vel::ctl::Failure, which the refusal test below relies on.
CommonOptions read(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "velctl");
    // Empty search paths keep an INI file on the host from adding an address or interface to the
    // result.
    const vel::ctl::ConfigurationSearch nowhere{{}, {{}, {}}};
    return vel::ctl::ReadCommandLine(static_cast<int>(arguments.size()), arguments.data(), nowhere)->common;
}

TEST(InterfaceOptions, ComeFromTheCommandLineOrElseFromTheConfigFile)
{
    const TemporaryDirectory dir("velctl-iface");
    const std::string withKey = (dir / "with.INI").string();
    const std::string withoutKey = (dir / "without.INI").string();
    std::ofstream(withKey) << "[Net]\nAddress=230.10.10.12\nInterface=eth3\n";
    std::ofstream(withoutKey) << "[Net]\nAddress=230.10.10.12\n";

    EXPECT_EQ(read({"locate"}).interfaces, Names{});
    EXPECT_EQ(read({"locate", "--interface", "eth1", "--interface", "10.0.0.2"}).interfaces,
              (Names{"eth1", "10.0.0.2"}));
    EXPECT_EQ(read({"--config", withKey.c_str(), "locate"}).interfaces, Names{"eth3"});
    // The option replaces the file's key and is not added to it: eth1 alone, not eth3 and eth1.
    EXPECT_EQ(read({"--config", withKey.c_str(), "--interface", "eth1", "locate"}).interfaces, Names{"eth1"});
    EXPECT_EQ(read({"--config", withoutKey.c_str(), "locate"}).interfaces, Names{});
    EXPECT_TRUE(read({"program", "fw.cry", "--all", "--all-interfaces"}).allInterfaces);
}

TEST(InterfaceOptions, SeveralInterfacesAreSearchedOnlyForAMulticastGroupAndNoneIsEmpty)
{
    EXPECT_NO_THROW(read({"locate", "--all-interfaces"}));
    EXPECT_NO_THROW(read({"locate", "--all-interfaces", "--address", "239.1.2.3"}));
    // One named interface is accepted even with a unicast address; naming two, or asking for all,
    // is what needs a group.
    EXPECT_NO_THROW(read({"locate", "--interface", "lo", "--address", "127.0.13.9"}));
    // The first three rows lack a multicast group, a host name counting as none; the last has a
    // group but an empty interface name.
    const std::vector<std::vector<const char*>> refused{
        {"locate", "--all-interfaces", "--address", "127.0.13.9"},
        {"locate", "--all-interfaces", "--address", "units.example"},
        {"locate", "--interface", "eth1", "--interface", "eth2", "--address", "192.168.1.20"},
        {"locate", "--interface", "", "--address", "230.10.10.11"},
    };
    for (const auto& arguments : refused) {
        try {
            read(arguments);
            // Every row needs at least four words, as index 3 is read here without a check.
            ADD_FAILURE() << "accepted " << arguments[3];
        } catch (const vel::ctl::Failure& failure) {
            EXPECT_EQ(failure.exit(), vel::ctl::ExitCode::Usage);
        }
    }
}

TEST(ChooseInterfaces, AllTakesEveryUpMulticastInterfaceAndLoopbackOnlyWhenNamed)
{
    // eth1 appears twice because it has two addresses under one index. wlan0 is down and tun0
    // lacks multicast, so asking for all must pass over both.
    const std::vector<vel::NetworkInterface> host{
        {.name = "lo", .address = "127.0.0.1", .index = 1, .up = true, .loopback = true},
        {.name = "eth0", .address = "192.168.7.2", .index = 2, .up = true, .multicast = true},
        {.name = "eth1", .address = "10.1.0.5", .index = 3, .up = true, .multicast = true},
        {.name = "eth1", .address = "10.2.0.5", .index = 3, .up = true, .multicast = true},
        {.name = "wlan0", .address = "172.16.0.9", .index = 4, .up = false, .multicast = true},
        {.name = "tun0", .address = "10.8.0.1", .index = 5, .up = true},
    };
    const struct {
        Names named;
        bool all;
        Names chosen;
    } cases[] = {
        {{}, false, {}},
        {{}, true, {"eth0", "eth1"}},
        {{"lo"}, true, {"lo", "eth0", "eth1"}},
        {{"10.2.0.5"}, false, {"eth1"}},
        {{"10.2.0.5", "eth1"}, true, {"eth1", "eth0"}},
        {{"wlan0", "no-such0"}, false, {"wlan0", "no-such0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vel::ctl::ChooseInterfaces(host, c.named, c.all), c.chosen) << c.named.size() << c.all;
}

TEST(UnitTable, ListsEachUnitWithItsInterfaceAndFlagsOneHeardOnSeveral)
{
    // Only the ID and status are set, so each row shows the same default IP address from
    // UnitReply.
    const auto reply = [](std::array<std::uint8_t, 2> id, std::uint16_t status) {
        UnitReply unit;
        unit.id = id;
        unit.status = status;
        return vel::StatusReply(unit.bytes());
    };
    const std::vector<vel::ctl::InterfaceUnit> units{
        {reply({0x1A, 0x07}, 0x4000), "veth-site-a", {}},
        {reply({0x2B, 0x00}, 0x0000), "veth-site-a", {"veth-site-b"}},
        {reply({0x2B, 0x00}, 0x0000), "veth-site-b", {"veth-site-a"}},
    };
    // The comparison is exact, padding included: the IP and INTERFACE columns each take 17
    // characters, so a changed width breaks every row.
    EXPECT_EQ(vel::ctl::UnitTable(units),
              (Names{"ID    IP               INTERFACE        STATUS  FLAGS",
                     "1A07  192.168.1.20     veth-site-a      4000    in loader mode",
                     "2B00  192.168.1.20     veth-site-a      0000    also answered on veth-site-b",
                     "2B00  192.168.1.20     veth-site-b      0000    also answered on veth-site-a"}));
}

} // namespace
