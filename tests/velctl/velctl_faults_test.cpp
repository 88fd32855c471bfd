// velctl when the world around a run fails: its output lost, its standard
// descriptors closed, its link down for a while, the unit's image disk full.
// Every unit still ends with its result, and the exit code says what failed.
// In a private network namespace (namespace_main.cpp): the link is a veth
// pair of the test's own, with vel-sim in a namespace the test creates.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "firmware_image.h"
#include "in_private_network.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Lines = std::vector<std::string>;
using vel::test::Bytes;
using namespace std::chrono_literals;

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A firmware file of `records` records of seeded random bytes.
Bytes writeFirmware(const fs::path& path, std::size_t records)
{
    Bytes bytes = vel::test::randomBytes(records * 24, static_cast<unsigned>(records));
    vel::test::writeBytes(path, bytes);
    return bytes;
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// velctl run by sh as `form` says: VELCTL in it stands for velctl and its
// arguments, STATUS for the file its exit code goes to.  Returns that code.
int RunThroughShell(const fs::path& dir, const Lines& arguments, const std::string& form)
{
    std::string velctl = quoted(VELCTL_BINARY);
    for (const std::string& argument : arguments)
        velctl += " " + quoted(argument);
    std::string command = form;
    command.replace(command.find("VELCTL"), 6, velctl);
    command.replace(command.find("STATUS"), 6, quoted((dir / "status").string()));
    if (std::system(command.c_str()) == -1)
        return -1;
    return std::stoi(contentOf(dir / "status"));
}

TEST(VelctlFaults, LostOutputEndsNoRunAndFailsTheExitCode)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    const TemporaryDirectory dir("velctl-output");
    const fs::path images = dir / "images";
    fs::create_directory(images);
    const Bytes file = writeFirmware(dir / "fw.cry", 150);
    // 2 ms for every answer: the run outlasts the reader that goes away.
    // Each run erases the images first, so each ends holding the file.
    vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.23.1:16388", "--unit", "1A07@192.168.1.20:4000", "--unit",
                                       "1A08@192.168.1.21:4000", "--image-dir", images.string(), "--delay-ms", "2",
                                       "--erase-ms", "1"});
    ASSERT_TRUE(sim.ready());
    // A unit's own failure comes before the lost output.
    vel::SimProcess failing(VEL_SIM_PATH, {"--bind", "127.0.23.2:16388", "--unit", "1A09@192.168.1.22:4000",
                                           "--delay-ms", "2", "--erase-ms", "1", "--record-error", "0x0040@100"});
    ASSERT_TRUE(failing.ready());
    const fs::path err = dir / "err";
    const fs::path trace = dir / "trace.pcap";
    const struct {
        std::string what;
        std::string address;
        std::string form;
        int exitCode;
        std::string said; // on stderr, once
    } cases[] = {
        {"a reader that goes away", "127.0.23.1",
         "(VELCTL 2>" + err.string() + "; echo $? >STATUS) | head -c1 >/dev/null", 9,
         "velctl: the results cannot be written to stdout: Broken pipe; the runs go on to their end\n"},
        {"a full disk", "127.0.23.1", "VELCTL >/dev/full 2>" + err.string() + "; echo $? >STATUS", 9,
         "velctl: the results cannot be written to stdout: No space left on device; the runs go on to their end\n"},
        {"stdout closed at the start", "127.0.23.1", "VELCTL >&- 2>" + err.string() + "; echo $? >STATUS", 9,
         "velctl: the results cannot be written to stdout: stdout is closed; the runs go on to their end\n"},
        // Nothing may land in the trace or a lock file, which would take
        // the numbers of the closed descriptors.
        {"stdout and stderr closed", "127.0.23.1", "VELCTL >&- 2>&-; echo $? >STATUS", 9, ""},
        {"a unit that fails", "127.0.23.2", "(VELCTL 2>" + err.string() + "; echo $? >STATUS) | head -c1 >/dev/null", 5,
         "velctl: the results cannot be written to stdout: Broken pipe; the runs go on to their end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(err);
        fs::remove(trace);
        const int exitCode = RunThroughShell(dir.path(),
                                             {"--address", c.address, "--wait", "0.3", "-v", "--json", "--trace",
                                              trace.string(), "program", (dir / "fw.cry").string(), "--all", "--erase"},
                                             c.form);

        EXPECT_EQ(exitCode, c.exitCode);
        if (!c.said.empty()) {
            EXPECT_EQ(contentOf(err).find(c.said), contentOf(err).rfind(c.said)) << contentOf(err);
        }
        EXPECT_NE(contentOf(err).find(c.said), std::string::npos) << contentOf(err);
        if (c.exitCode == 9) {
            EXPECT_EQ(vel::test::readBytes(images / "1A07.bin"), file);
            EXPECT_EQ(vel::test::readBytes(images / "1A08.bin"), file);
        }
        const std::string traced = contentOf(trace);
        EXPECT_EQ(traced.find("\"event\""), std::string::npos);
        EXPECT_EQ(traced.find("velctl:"), std::string::npos);
        for (const fs::directory_entry& lock : fs::recursive_directory_iterator(kTestLockDirectory.directory.path())) {
            if (!lock.is_regular_file())
                continue;
            EXPECT_EQ(contentOf(lock.path()).find("event"), std::string::npos) << lock.path();
            EXPECT_EQ(contentOf(lock.path()).find("velctl:"), std::string::npos) << lock.path();
        }
    }
}

constexpr const char* kPrefix = "velflap-";
constexpr const char* kToolLink = "velflap-t"; // in the test's own namespace
constexpr const char* kSiteLink = "velflap-s"; // in the site's
constexpr const char* kSiteAddress = "10.223.0.2";

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// vel-sim's namespace, joined to the test's by a veth pair; removed with
// its end of the pair when the test ends.
class FlappingLink {
public:
    FlappingLink() : site_(kPrefix + std::to_string(::getpid()))
    {
        const Lines commands{
            "ip netns add " + site_,
            std::string("ip link add ") + kToolLink + " type veth peer name " + kSiteLink + " netns " + site_,
            std::string("ip addr add 10.223.0.1/24 dev ") + kToolLink,
            "ip -n " + site_ + " addr add " + kSiteAddress + "/24 dev " + kSiteLink,
            "ip -n " + site_ + " link set lo up",
            "ip -n " + site_ + " link set " + kSiteLink + " up",
            std::string("ip link set ") + kToolLink + " up",
        };
        for (const std::string& command : commands) {
            if (shell(command) != 0) {
                problem_ = "could not build the test network: " + command;
                return;
            }
        }
    }
    ~FlappingLink() { shell("ip netns del " + site_); }

    const std::string& problem() const { return problem_; }
    const std::string& site() const { return site_; }
    // The test's end of the link down for `down`, then up again.
    static void flap(std::chrono::milliseconds down)
    {
        shell(std::string("ip link set dev ") + kToolLink + " down");
        std::this_thread::sleep_for(down);
        shell(std::string("ip link set dev ") + kToolLink + " up");
    }

private:
    std::string site_;
    std::string problem_;
};

TEST(VelctlFaults, LinkDownMidRunIsOutlastedOrEndsEveryUnitWithItsResult)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    const FlappingLink link;
    if (!link.problem().empty())
        GTEST_SKIP() << link.problem();
    const TemporaryDirectory dir("velctl-flap");
    const Bytes file = writeFirmware(dir / "fw.cry", 600);
    const Lines units{"1A07", "1A08", "1A09"};
    const struct {
        std::string what;
        Lines options;
        std::chrono::milliseconds down;
        int exitCode;
    } cases[] = {
        // 0.5 s down within 2.5 s of time-out and resends: a few resends.
        {"outlasted", {}, 500ms, 0},
        // Down longer than a record may take: every unit fails, named.
        {"too long", {"--timeout", "0.1", "--retries", "1"}, 1500ms, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path images = dir / c.what;
        fs::create_directory(images);
        vel::SimProcess sim(VEL_SIM_PATH,
                            {"--bind", std::string(kSiteAddress) + ":16388", "--unit", "1A07@192.168.1.20:4000",
                             "--unit", "1A08@192.168.1.21:4000", "--unit", "1A09@192.168.1.22:4000", "--image-dir",
                             images.string(), "--delay-ms", "2"},
                            link.site());
        ASSERT_TRUE(sim.ready());
        Lines arguments{
            "--address", kSiteAddress, "--wait", "0.5", "-v", "--json", "program", (dir / "fw.cry").string(), "--all"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunningVelctl velctl(arguments);
        ASSERT_TRUE(velctl.waitForLine("\"progress\""));
        FlappingLink::flap(c.down);
        const VelctlRun run = velctl.finish();

        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        // Units cut off say so.  A run outlasting the gap may have sent
        // nothing while the link was down (a slow machine), so it need not
        // have seen a refusal.
        if (c.exitCode != 0)
            EXPECT_NE(run.err.find("velctl: the network refused "), std::string::npos) << run.err;
        Lines resultUnits;
        bool summary = false;
        for (const std::string& line : run.outLines()) {
            const Json event = Json::parse(line);
            if (event["event"] == "summary") {
                summary = true;
                EXPECT_EQ(event["units"], 3);
                EXPECT_EQ(event["ok"], c.exitCode == 0 ? 3 : 0);
            }
            if (event["event"] != "result")
                continue;
            resultUnits.push_back(event["unit"]);
            EXPECT_EQ(event["exit_code"], c.exitCode) << line;
            if (c.exitCode == 6) {
                EXPECT_EQ(event["lines"][0],
                          std::string("ERROR - requests not sent: Socket error # 101: Network is unreachable "
                                      "(sending to ") +
                              kSiteAddress + ":16388)");
            }
        }
        std::sort(resultUnits.begin(), resultUnits.end());
        EXPECT_EQ(resultUnits, units) << run.out;
        EXPECT_TRUE(summary) << run.out;
        if (c.exitCode == 0) {
            for (const std::string& unit : units)
                EXPECT_EQ(vel::test::readBytes(images / (unit + ".bin")), file) << unit;
        }
    }
}

// A tmpfs of 24 KiB in a mount namespace of this process's own, for the
// images: the disk fills up in the middle of a run.
TEST(VelctlFaults, UnitWhoseImageDiskIsFullReportsARecordErrorNeverSuccess)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own";
    const TemporaryDirectory dir("velctl-full-disk");
    const fs::path images = dir / "images";
    fs::create_directory(images);
    ASSERT_EQ(::mount("tmpfs", images.c_str(), "tmpfs", 0, "size=24k"), 0);
    // 1025 records, 24,600 bytes: the last does not fit in 24,576.
    const Bytes file = writeFirmware(dir / "fw.cry", 1025);
    {
        vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.23.3:16388", "--unit", "1A07@192.168.1.20:4000",
                                           "--image-dir", images.string()});
        ASSERT_TRUE(sim.ready());

        const VelctlRun run = RunVelctl(
            {"--address", "127.0.23.3", "--wait", "0.3", "program", (dir / "fw.cry").string(), "--unit", "1A07"});

        EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
        EXPECT_NE(run.out.find("ERROR - Error during Programming"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("FAILED  1024/1025 records"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Programming Complete"), std::string::npos) << run.out;
    }
    // What the unit acknowledged is on disk, and nothing of the refused record.
    EXPECT_EQ(vel::test::readBytes(images / "1A07.bin"), Bytes(file.begin(), file.begin() + 1024 * 24));
    ::umount(images.c_str());
}

} // namespace
