// The velctl binary against vel-sim on loopback addresses of their own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "sim_process.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// What a unit receives for a file: 24-byte records, where a short last read
// leaves the previous record's tail behind its new bytes.
Bytes recordsOf(const Bytes& file)
{
    Bytes sent;
    std::array<std::uint8_t, 24> record{};
    for (std::size_t offset = 0; offset < file.size(); offset += 24) {
        const std::size_t n = std::min<std::size_t>(24, file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, record.begin());
        sent.insert(sent.end(), record.begin(), record.end());
    }
    return sent;
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class VelctlAgainstSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velctl-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        images_ = dir_ / "images";
        fs::create_directory(images_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A firmware file of `size` seeded random bytes.
    std::string firmware(std::size_t size, const std::string& name = "fw.cry")
    {
        std::mt19937 generator(static_cast<unsigned>(size));
        file_.resize(size);
        for (auto& byte : file_)
            byte = static_cast<std::uint8_t>(generator());
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file_.data()),
                                                     static_cast<std::streamsize>(file_.size()));
        return path.string();
    }

    // vel-sim on `address` with `units` (ID@IP[:STATUS]) and further options.
    std::unique_ptr<SimProcess> sim(const std::string& address, const Lines& units, Lines options = {})
    {
        Lines arguments{"--bind", address + ":16388", "--image-dir", images_.string()};
        for (const std::string& unit : units)
            arguments.insert(arguments.end(), {"--unit", unit});
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto process = std::make_unique<SimProcess>(arguments);
        EXPECT_TRUE(process->ready());
        return process;
    }

    Bytes image(const std::string& unit) const { return readFile(images_ / (unit + ".bin")); }
    const Bytes& file() const { return file_; }

private:
    fs::path dir_;
    fs::path images_;
    Bytes file_;
};

TEST_F(VelctlAgainstSim, LocateListsEveryUnitThatAnswers)
{
    const auto peer = sim("127.0.0.61", {"1A07@192.168.1.20", "2B00@10.0.0.5:4000", "1A08@192.168.1.21"});
    const VelctlRun run = RunVelctl({"--address", "127.0.0.61", "locate", "--json"});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Lines lines = run.outLines();
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const auto unit = [&](std::size_t i) { return nlohmann::json::parse(lines[i]); };
    EXPECT_EQ(unit(0)["id"], "1A07");
    EXPECT_EQ(unit(0)["ip"], "192.168.1.20");
    EXPECT_EQ(unit(1)["id"], "1A08");
    EXPECT_EQ(unit(2)["id"], "2B00");
    EXPECT_EQ(unit(2)["status"], "4000");
    EXPECT_EQ(unit(2)["flags"], nlohmann::json::array({"in loader mode"}));
}

TEST_F(VelctlAgainstSim, LocateListsAThousandUnitsAnsweringAtOnce)
{
    const auto peer = sim("127.0.19.51", {}, {"--units", "1000"});
    const VelctlRun run = RunVelctl({"--address", "127.0.19.51", "-v", "locate", "--json"});

    if (run.err.find("the receive buffer holds") != std::string::npos)
        GTEST_SKIP() << "the system limits the receive buffer: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.outLines().size(), 1000u);
}

TEST_F(VelctlAgainstSim, CapturesAndProgramsOneUnitByteForByte)
{
    const auto peer = sim("127.0.0.62", {"1A07@192.168.1.20"});
    const std::string path = firmware(50 * 24 + 7);
    const VelctlRun run = RunVelctl({"--address", "127.0.0.62", "program", "1A07", path, "--capture"});

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.outLines(), (Lines{"Programming from " + path, "Programming Complete"}));
    EXPECT_EQ(image("1A07"), recordsOf(file()));
}

TEST_F(VelctlAgainstSim, ProgramsFourUnitsAtOnceThroughLostAcknowledgements)
{
    const Lines units{"1A07@10.0.0.1:4000", "1A08@10.0.0.2:4000", "1A09@10.0.0.3:4000", "1A0A@10.0.0.4:4000"};
    const auto peer = sim("127.0.0.63", units, {"--drop-acks", "0.1", "--seed", "3"});
    const std::string path = firmware(120 * 24);
    // A short supervision time keeps the resends quick; many resends keep a
    // busy machine's scheduling delays from failing the run.
    const VelctlRun run = RunVelctl({"--address", "127.0.0.63", "--timeout", "0.05", "--retries", "50", "program", path,
                                     "--unit", "1A07", "--unit", "1A08", "--unit", "1A09", "--unit", "1A0A"});

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* unit : {"1A07", "1A08", "1A09", "1A0A"}) {
        EXPECT_EQ(image(unit), recordsOf(file())) << unit;
        EXPECT_NE(run.out.find(std::string(unit) + ": Programming Complete"), std::string::npos) << unit;
    }
}

TEST_F(VelctlAgainstSim, UnitWithChecksumErrorFailsWhileTheOthersFinish)
{
    // vel-sim reports the error at record 3 once per unit, to every unit: the
    // three others meet theirs in a first run and are erased again.
    const auto peer = sim("127.0.0.64",
                          {"1A07@10.0.0.1:4000", "1A08@10.0.0.2:4000", "1A09@10.0.0.3:4000", "1A0A@10.0.0.4:4000"},
                          {"--record-error", "0x0040@3", "--erase-ms", "0"});
    const std::string path = firmware(40 * 24);
    const Lines address{"--address", "127.0.0.64"};
    const auto velctl = [&](Lines arguments) {
        arguments.insert(arguments.begin(), address.begin(), address.end());
        return RunVelctl(arguments);
    };
    ASSERT_EQ(velctl({"program", path, "--unit", "1A08", "--unit", "1A09", "--unit", "1A0A"}).exitCode, 5);
    for (const char* unit : {"1A08", "1A09", "1A0A"})
        ASSERT_EQ(velctl({"erase", unit, "--program"}).exitCode, 0) << unit;

    const VelctlRun run = velctl({"program", path, "--unit", "1A07", "--unit", "1A08", "--unit", "1A09",
                                  "--unit", "1A0A"});

    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    const Lines lines = run.outLines();
    const Lines failure{"1A07: ERROR - Error during Programming", "1A07:   record checksum error",
                        "1A07:   Programming Aborted"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), failure.begin(), failure.end()), lines.end()) << run.out;
    const Bytes records = recordsOf(file());
    EXPECT_EQ(image("1A07"), Bytes(records.begin(), records.begin() + 2 * 24));
    for (const char* unit : {"1A08", "1A09", "1A0A"})
        EXPECT_EQ(image(unit), records) << unit;
}

TEST_F(VelctlAgainstSim, UnitThatStopsAnsweringTimesOut)
{
    const auto peer = sim("127.0.0.66", {"1A07@192.168.1.20:4000"}, {"--drop-acks", "1"});
    const std::string path = firmware(100);
    const VelctlRun run = RunVelctl({"--address", "127.0.0.66", "--timeout", "0.05", "program", "1A07", path});

    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.outLines(), (Lines{"Programming from " + path, "FAILED - Comms Timeout Error Programming VEL"}));
}

TEST_F(VelctlAgainstSim, BadInputEndsWithOneLineAndItsExitCode)
{
    const auto peer = sim("127.0.0.65", {"1A07@192.168.1.20:4000", "1A08@192.168.1.21"});
    const std::string path = firmware(100);
    const std::string empty = firmware(0, "empty.cry");
    const struct {
        Lines arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"program", "1B00", path}, 3, "velctl: no unit 1B00 answered within 0.3 s"},
        {{"program", "1A07", "/nonexistent/fw.cry"}, 6, "velctl: cannot open firmware file /nonexistent/fw.cry"},
        {{"program", "1A07", empty}, 6, "velctl: firmware file " + empty + " is empty"},
        {{"set-ip", "1A07", "10.0.0"}, 2, "velctl: '10.0.0' is not a valid IP address"},
        {{"--address", "127.0.0.69", "capture", "1A07"}, 3, "velctl: no unit 1A07 answered within 0.3 s"},
        {{"program", "1A08", path}, 5, "ERROR - System not in Loader Mode"},
    };
    for (const auto& c : cases) {
        Lines arguments{"--address", "127.0.0.65", "--wait", "0.3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const VelctlRun run = RunVelctl(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

} // namespace
