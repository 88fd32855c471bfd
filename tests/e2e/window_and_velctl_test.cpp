// The window and velctl on one unit, as real processes share the host's
// unit locks: whichever works on the unit first, the other is refused, and
// the unit's image is the one program's alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "firmware_image.h"
#include "shell_fixture.h"
#include "sim_process.h"
#include "velctl_process.h"

using namespace std::chrono_literals;

namespace {

TEST(WindowAndVelctl, NeverBothOnOneUnit)
{
    ShellFixture app("127.0.12.20");
    const auto images = app.imageDir();
    // Every acknowledgement 2 ms late: a run lasts seconds.
    const auto sim = app.simulateUnit({"--delay-ms", "2"});
    ASSERT_TRUE(sim->ready());
    const auto file = vel::test::randomBytes(1500 * 24, 11);
    const auto firmware = app.dir() / "image.cry";
    vel::test::writeBytes(firmware, file);

    // The window programs 1A07: velctl is refused, naming the window.
    vel::LoaderWindow& window = app.window();
    ASSERT_TRUE(app.captureAndChoose(firmware));
    Click(window, "BProgram");
    ASSERT_TRUE(app.operations().run.FileOpen());
    const VelctlRun refused = RunVelctl({"--address", "127.0.12.20", "--wait", "0.3", "erase", "1A07"});
    EXPECT_EQ(refused.exitCode, 7);
    EXPECT_EQ(refused.err,
              "velctl: unit 1A07 is busy: vel-loader process " + std::to_string(::getpid()) + " holds it\n");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return !app.operations().run.FileOpen(); }, 60s));
    EXPECT_TRUE(app.log().contains("Programming Complete"));
    EXPECT_EQ(vel::test::readBytes(images / "1A07.bin"), vel::test::recordsOf(file));

    // velctl programs 1A07: the window's Erase Program is refused with one
    // line, and the image velctl reports is the unit's.
    RunningVelctl velctl({"--address", "127.0.12.20", "program", firmware.string(), "--unit", "1A07", "--erase"});
    ASSERT_TRUE(velctl.waitForLine("Programming from"));
    const QString lastLine = app.log().back();
    Click(window, "BErasePRG");
    const QStringList log = app.log();
    EXPECT_EQ(log[log.size() - 2], lastLine);
    EXPECT_EQ(log.back().toStdString(),
              "Unit 1A07 is busy: velctl process " + std::to_string(velctl.pid()) + " holds it");
    const VelctlRun run = velctl.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(vel::test::readBytes(images / "1A07.bin"), vel::test::recordsOf(file));
}

} // namespace
