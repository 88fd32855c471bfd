#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <chrono>
#include <fstream>
#include <random>

#include "scaled_timer.h"
#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// What the unit receives for a file: 24-byte records, where a short last
// read leaves the previous record's tail behind its new bytes.
std::vector<std::uint8_t> recordsOf(const std::vector<std::uint8_t>& file)
{
    std::vector<std::uint8_t> sent;
    std::array<std::uint8_t, 24> record{};
    for (std::size_t offset = 0; offset < file.size(); offset += 24) {
        const std::size_t n = std::min<std::size_t>(24, file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, record.begin());
        sent.insert(sent.end(), record.begin(), record.end());
    }
    return sent;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void click(vel::LoaderWindow& window, const char* name)
{
    window.findChild<QPushButton*>(name)->click();
}

// Locate, capture, choose the file and program it; returns the log's last line.
QString captureAndProgram(ShellFixture& app, const std::filesystem::path& firmware)
{
    vel::LoaderWindow& window = app.window();
    click(window, "Locate");
    auto* list = window.findChild<QComboBox*>("CVELselect");
    EXPECT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    click(window, "BLDR_Mode");
    EXPECT_TRUE(ShellFixture::waitUntil([&] { return window.state().Captured; }, 5s));
    app.chooser.next = firmware.string();
    click(window, "BSource");
    EXPECT_TRUE(window.findChild<QPushButton*>("BProgram")->isEnabled());
    click(window, "BProgram");
    EXPECT_TRUE(ShellFixture::waitUntil([&] { return !window.operations().run.FileOpen(); }, 120s));
    return app.log().back();
}

class ProgrammingAgainstSim : public ::testing::Test {
protected:
    void program(const std::string& address, std::vector<std::string> faults, std::size_t size)
    {
        ShellFixture app(address, &timer);
        const auto imageDir = app.dir() / "images";
        std::filesystem::create_directories(imageDir);
        std::vector<std::string> arguments{"--bind", address + ":16388", "--unit", "1A07@192.168.1.20",
                                           "--image-dir", imageDir.string()};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        vel::SimProcess sim(VEL_SIM_PATH, arguments);
        ASSERT_TRUE(sim.ready());

        const auto file = randomBytes(size, 7);
        const auto firmware = app.dir() / "image.cry";
        std::ofstream(firmware, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                        static_cast<std::streamsize>(file.size()));

        EXPECT_EQ(captureAndProgram(app, firmware), "______________________________________");
        EXPECT_TRUE(app.log().contains("Programming Complete"));
        EXPECT_EQ(readFile(imageDir / "1A07.bin"), recordsOf(file));
        EXPECT_TRUE(app.window().findChild<QPushButton*>("BProgram")->isEnabled());
    }

    // Time-outs at a fifth of their length: a dropped acknowledgement costs
    // 100 ms instead of 500, still far above a loopback round trip even on a
    // loaded machine or under a sanitizer.
    ScaledTimer timer{5};
};

TEST_F(ProgrammingAgainstSim, CapturesAndLoadsA100KiBFileByteExact)
{
    program("127.0.0.31", {}, 100 * 1024);
}

TEST_F(ProgrammingAgainstSim, LoadsByteExactWithOneAcknowledgementInTenDropped)
{
    program("127.0.0.32", {"--drop-acks", "0.1", "--seed", "3"}, 100 * 1024);
}

} // namespace
