#include <gtest/gtest.h>

#include <QPushButton>

#include <chrono>

#include "firmware_image.h"
#include "scaled_timer.h"
#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

using vel::test::readBytes;
using vel::test::recordsOf;

// Locate, capture, choose the file and program it; returns the log's last line.
QString captureAndProgram(ShellFixture& app, const std::filesystem::path& firmware)
{
    vel::LoaderWindow& window = app.window();
    EXPECT_TRUE(app.captureAndChoose(firmware));
    EXPECT_TRUE(window.findChild<QPushButton*>("BProgram")->isEnabled());
    Click(window, "BProgram");
    EXPECT_TRUE(ShellFixture::waitUntil([&] { return !app.operations().run.FileOpen(); }, 120s));
    return app.log().back();
}

class ProgrammingAgainstSim : public ::testing::Test {
protected:
    void program(const std::string& address, std::vector<std::string> faults, std::size_t size,
                 vel::SupervisionTimer& timer)
    {
        ShellFixture app(address, &timer);
        const auto imageDir = app.imageDir();
        const auto sim = app.simulateUnit(faults);
        ASSERT_TRUE(sim->ready());

        const auto file = vel::test::randomBytes(size, 7);
        const auto firmware = app.dir() / "image.cry";
        vel::test::writeBytes(firmware, file);

        EXPECT_EQ(captureAndProgram(app, firmware), "______________________________________");
        EXPECT_TRUE(app.log().contains("Programming Complete"));
        EXPECT_EQ(readBytes(imageDir / "1A07.bin"), recordsOf(file));
        EXPECT_TRUE(app.window().findChild<QPushButton*>("BProgram")->isEnabled());
    }
};

TEST_F(ProgrammingAgainstSim, CapturesAndLoadsA100KiBFileByteExact)
{
    ScaledTimer timer{5};
    program("127.0.0.31", {}, 100 * 1024, timer);
}

// The window's own time-out: a shorter one resends records whose
// acknowledgement a loaded machine merely delays, and five such copies in a
// row fail the run for a fault the unit never had.  A dropped
// acknowledgement costs the 500 ms, so the file is short.
TEST_F(ProgrammingAgainstSim, LoadsByteExactWithOneAcknowledgementInTenDropped)
{
    ScaledTimer timer{1};
    program("127.0.0.32", {"--drop-acks", "0.1", "--seed", "3"}, 24 * 1024, timer);
}

} // namespace
