// --trace of velctl and vel-sim when the file cannot be a trace: the
// program says why and stops before it sends anything, and the file stays.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

namespace {

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TraceOptions, VelctlRefusesToOverwriteAFileThatIsNotATrace)
{
    TemporaryDirectory dir("vel-trace-options");
    std::ofstream(dir / "fw.cry", std::ios::binary) << "firmware";
    const VelctlRun run = RunVelctl({"--address", "127.0.17.5", "--trace", (dir / "fw.cry").string(), "locate"});
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_NE(run.err.find("it exists and is not a packet trace"), std::string::npos) << run.err;
    EXPECT_EQ(contentOf(dir / "fw.cry"), "firmware");
}

TEST(TraceOptions, VelSimDoesNotStartWithATraceItCannotWrite)
{
    TemporaryDirectory dir("vel-trace-options");
    vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.17.6:16388", "--trace", dir.path().string()});
    EXPECT_FALSE(sim.ready());
}

} // namespace
