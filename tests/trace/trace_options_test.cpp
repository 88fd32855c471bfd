// --trace of velctl and vel-sim when the file cannot be a trace: the
// program says why and stops before it sends anything, and the file stays.
// And what vel-sim's trace keeps of a datagram longer than it reads.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "sim_process.h"
#include "temporary_directory.h"
#include "trace_frames.h"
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

TEST(TraceOptions, VelSimTracesALongDatagramWithItsLengthOnTheWire)
{
    constexpr std::size_t kLongest = 65507; // the most an IPv4 UDP datagram carries
    constexpr std::size_t kHeaders = 28;    // IPv4 and UDP
    TemporaryDirectory dir("vel-trace-options");
    {
        vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.17.7:16388", "--trace", (dir / "sim.pcap").string()});
        ASSERT_TRUE(sim.ready());
        const int tool = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(16388);
        ::inet_pton(AF_INET, "127.0.17.7", &to.sin_addr);
        const std::vector<std::uint8_t> longest(kLongest, 0x5A);
        const std::uint8_t locate[] = {0x5A, 0xA5, 0x00, 0x00, 0x00, 0x01, 0x00};
        for (const auto& datagram : {std::span<const std::uint8_t>(longest), std::span<const std::uint8_t>(locate)})
            ::sendto(tool, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // The locate's answer: the long datagram before it has been read.
        pollfd answered{tool, POLLIN, 0};
        EXPECT_EQ(::poll(&answered, 1, 5000), 1);
        ::close(tool);
    }
    const TraceFrames trace = ReadTraceFrames(dir / "sim.pcap");
    ASSERT_EQ(trace.frames.size(), 3u);
    EXPECT_EQ(trace.frames[0].length, kHeaders + kLongest);
    EXPECT_EQ(trace.frames[0].bytes.size(), kHeaders + 512);
    EXPECT_EQ(trace.frames[1].length, kHeaders + 7);
}

} // namespace
