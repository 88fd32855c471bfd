// Interface choice on a network this test builds for itself: three network
// namespaces (the tool's and two sites), joined by two veth pairs created
// inside them, with the tool's multicast route on site A's link and vel-sim
// joined to the group in each site.  No interface of the test exists outside
// its namespaces, so no datagram can leave them; the namespaces (and with
// them the veths) are removed when the tests end, however they end.  Needs
// root; skipped otherwise.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "named_namespaces.h"
#include "net/network_interfaces.h"
#include "shell_fixture.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kPrefix = "vel13-";
// Interface names live inside the test's namespaces, so they cannot clash.
constexpr const char* kLinkA = "vel13-a"; // the tool's end of site A's link
constexpr const char* kLinkB = "vel13-b"; // the tool's end of site B's link
constexpr const char* kSiteLinkA = "vel13-a-peer";
constexpr const char* kSiteLinkB = "vel13-b-peer";

// The test's network: created by the constructor, removed by the destructor.
class TestNetwork : public NamedNamespaces {
public:
    TestNetwork() : NamedNamespaces(kPrefix), tool_(add("tool")), siteA_(add("site-a")), siteB_(add("site-b"))
    {
        const std::string tool = "ip -n " + tool_ + " ";
        const std::string a = "ip -n " + siteA_ + " ";
        const std::string b = "ip -n " + siteB_ + " ";
        run({
            tool + "link add " + kLinkA + " type veth peer name " + kSiteLinkA + " netns " + siteA_,
            tool + "link add " + kLinkB + " type veth peer name " + kSiteLinkB + " netns " + siteB_,
            tool + "addr add 10.213.1.1/24 dev " + kLinkA,
            tool + "addr add 10.213.2.1/24 dev " + kLinkB,
            a + "addr add 10.213.1.2/24 dev " + kSiteLinkA,
            b + "addr add 10.213.2.2/24 dev " + kSiteLinkB,
            tool + "link set lo up",
            tool + "link set " + kLinkA + " up",
            tool + "link set " + kLinkB + " up",
            a + "link set lo up",
            a + "link set " + kSiteLinkA + " up",
            b + "link set lo up",
            b + "link set " + kSiteLinkB + " up",
            // The tool's multicast leaves by site A's link unless told otherwise.
            tool + "route add 224.0.0.0/4 dev " + kLinkA,
        });
    }

    const std::string& tool() const { return tool_; }
    const std::string& siteA() const { return siteA_; }
    const std::string& siteB() const { return siteB_; }

private:
    std::string tool_, siteA_, siteB_;
};

TestNetwork* g_network = nullptr;

// velctl sending to the units' group, named on the command line so that no
// INI file of the machine's can send it elsewhere.
VelctlRun RunAtGroup(Lines arguments)
{
    arguments.insert(arguments.begin(), {"--address", "230.10.10.11"});
    return RunVelctl(arguments);
}

class InterfacesInNamespaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir_ / "a");
        fs::create_directory(dir_ / "b");
    }

    // vel-sim joined to the group in a site with these units (ID@IP).
    void site(const std::string& networkNamespace, const char* siteLink, const char* images, const Lines& units)
    {
        Lines arguments{"--multicast", "230.10.10.11", "--interface",
                        siteLink,      "--image-dir",  (dir_ / images).string()};
        for (const std::string& unit : units)
            arguments.insert(arguments.end(), {"--unit", unit});
        sites_.push_back(std::make_unique<vel::SimProcess>(VEL_SIM_PATH, arguments, networkNamespace));
        ASSERT_TRUE(sites_.back()->ready());
    }
    void bothSites()
    {
        site(g_network->siteA(), kSiteLinkA, "a", {"1A07@10.213.1.20", "1A08@10.213.1.21"});
        site(g_network->siteB(), kSiteLinkB, "b", {"2B00@10.213.2.20"});
    }

    // The units a JSON locate listed: "ID on INTERFACE" each, and the also_on lists.
    static Lines locatedUnits(const VelctlRun& run, Lines* alsoOn = nullptr)
    {
        Lines units;
        for (const std::string& line : run.outLines()) {
            const auto object = nlohmann::json::parse(line);
            if (object["event"] != "unit")
                continue;
            units.push_back(object["id"].get<std::string>() + " on " + object.value("interface", "?"));
            if (alsoOn)
                alsoOn->push_back(object["also_on"].dump());
        }
        return units;
    }

    // Declared before the sites, so that it outlives them.
    TemporaryDirectory dir_{"vel13-images"};
    std::vector<std::unique_ptr<vel::SimProcess>> sites_;
};

TEST_F(InterfacesInNamespaces, TheToolSeesOnlyTheTestsLinks)
{
    Lines names;
    for (const vel::NetworkInterface& entry : vel::ListIPv4Interfaces())
        names.push_back(entry.name);
    EXPECT_EQ(names, (Lines{"lo", kLinkA, kLinkB}));
}

TEST_F(InterfacesInNamespaces, APlainLocateFindsOnlySiteAAndAnInterfaceOnlyItsSite)
{
    bothSites();
    const VelctlRun plain = RunAtGroup({"locate", "--json"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(locatedUnits(plain), (Lines{"1A07 on ?", "1A08 on ?"}));

    for (const char* siteB : {kLinkB, "10.213.2.1"}) {
        const VelctlRun chosen = RunAtGroup({"locate", "--json", "--interface", siteB});
        ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
        EXPECT_EQ(locatedUnits(chosen), (Lines{std::string("2B00 on ") + kLinkB})) << siteB;
    }
}

TEST_F(InterfacesInNamespaces, AllInterfacesFindsBothSitesEachWithItsInterface)
{
    bothSites();
    const VelctlRun all = RunAtGroup({"locate", "--all-interfaces"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.outLines(), (Lines{"ID    IP               INTERFACE        STATUS  FLAGS",
                                     "1A07  10.213.1.20      vel13-a          0400    multicast IP packet processed",
                                     "1A08  10.213.1.21      vel13-a          0400    multicast IP packet processed",
                                     "2B00  10.213.2.20      vel13-b          0400    multicast IP packet processed"}));
}

TEST_F(InterfacesInNamespaces, ProgramAllOnAllInterfacesWritesExactImagesInBothSites)
{
    bothSites();
    // Whole records only, so each image must equal the file byte for byte.
    std::vector<std::uint8_t> firmware(24 * 60);
    std::mt19937 generator(13);
    for (auto& byte : firmware)
        byte = static_cast<std::uint8_t>(generator());
    const fs::path file = dir_ / "fw.cry";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));

    const VelctlRun run = RunAtGroup({"program", file.string(), "--all", "--all-interfaces", "--capture"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* image : {"a/1A07.bin", "a/1A08.bin", "b/2B00.bin"}) {
        std::ifstream in(dir_ / image, std::ios::binary);
        const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(written, firmware) << image;
    }
}

TEST_F(InterfacesInNamespaces, AUnitHeardOnBothLinksIsListedOnEachFlaggedAndNotAddressed)
{
    site(g_network->siteA(), kSiteLinkA, "a", {"1A07@10.213.1.20"});
    site(g_network->siteB(), kSiteLinkB, "b", {"1A07@10.213.2.20", "2B00@10.213.2.21"});
    Lines alsoOn;
    const VelctlRun all = RunAtGroup({"locate", "--json", "--all-interfaces"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(locatedUnits(all, &alsoOn), (Lines{"1A07 on vel13-a", "1A07 on vel13-b", "2B00 on vel13-b"}));
    EXPECT_EQ(alsoOn, (Lines{R"(["vel13-b"])", R"(["vel13-a"])", "[]"}));

    const VelctlRun reset = RunAtGroup({"reset", "1A07", "--all-interfaces"});
    EXPECT_EQ(reset.exitCode, 2);
    EXPECT_EQ(reset.err, "velctl: unit 1A07 answered on vel13-a and vel13-b; choose one with --interface\n");
    const VelctlRun chosen = RunAtGroup({"reset", "1A07", "--interface", kLinkB});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;

    // Only addressing the unit heard twice is refused: set-ip, which hears
    // every unit to check the new address, still changes another.
    const VelctlRun other = RunAtGroup({"set-ip", "2B00", "10.213.2.30", "--all-interfaces"});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    const fs::path file = dir_ / "fw.cry";
    std::ofstream(file, std::ios::binary) << std::string(24, 'x');
    const VelctlRun everyUnit = RunAtGroup({"program", file.string(), "--all", "--all-interfaces"});
    EXPECT_EQ(everyUnit.exitCode, 2);
    EXPECT_EQ(everyUnit.err, "velctl: unit 1A07 answered on vel13-a and vel13-b; choose one with --interface\n");
}

TEST_F(InterfacesInNamespaces, TheWindowWithInterfaceNamingSiteBsLinkListsSiteBsUnits)
{
    bothSites();
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    const fs::path ini = dir_ / "vel-loader.INI";
    std::ofstream(ini) << "[Net]\nInterface=" << kLinkB << "\n";
    vel::LoaderShell shell(ini, vel::ShellSeams{nullptr, &chooser, &errors});
    const QStringList log = shell.window().log().toPlainText().split('\n');
    EXPECT_EQ(log.value(0), "Target address: 230.10.10.11");
    EXPECT_EQ(log.value(1), "Interface: vel13-b (10.213.2.1)");

    auto* list = shell.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(LocateUnits(shell.window(), 1));
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentText(), "2B00");
    EXPECT_TRUE(errors.messages.empty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The tool's side: the tests, and every velctl they start, in the tool's namespace.
    return RunTestsInToolNamespace<TestNetwork>("InterfacesInNamespaces", kPrefix, [&](TestNetwork& network) {
        g_network = &network;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return RUN_ALL_TESTS();
    });
}
