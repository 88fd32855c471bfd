/*
 * Records datagrams through a packet trace, lets the trace go out of scope, then checks the file
 * or the messages it reported. One test reads back a complete and a cut-short frame, one makes
 * writing fail, and one runs into a size limit. In the last two, further records must not bring a
 * second message. The message list is declared outside the trace's scope because the callback
 * holds a reference to it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temporary_directory.h"
#include "trace/ipv4_udp_headers.h"
#include "trace/packet_trace.h"
#include "trace_frames.h"

namespace {

const std::vector<std::uint8_t> kLocate{0x5A, 0xA5, 0x00, 0x00, 0x00, 0x00, 0x00};
const vel::TraceEndpoint kTool{0x7F000001, 40000};
const vel::TraceEndpoint kUnit{0x7F001101, 16388};

TEST(PacketTrace, WritesEveryDatagramAsAnIpv4FrameWithItsWireLength)
{
    TemporaryDirectory dir("vel-packet-trace");
    std::vector<std::string> reports;
    {
        const auto trace =
            vel::PacketTrace::open(dir / "t.pcap", [&](const std::string& message) { reports.push_back(message); });
        trace->record(kTool, kUnit, kLocate.data(), kLocate.size());
        const std::vector<std::uint8_t> oversized(600, 0xEE);
        // Only 256 bytes are handed over for a datagram of 600, so the frame must store 28 + 256 =
        // 284 bytes while giving its length as 628.
        trace->record(kUnit, kTool, oversized.data(), 256, oversized.size());
    }
    EXPECT_TRUE(reports.empty());
    const TraceFrames read = ReadTraceFrames(dir / "t.pcap");
    EXPECT_EQ(read.linkType, DLT_IPV4);
    ASSERT_EQ(read.frames.size(), 2u);

    const TraceFrame& request = read.frames[0];
    EXPECT_EQ(request.bytes.size(), 35u);
    EXPECT_EQ(request.length, 35u);
    EXPECT_EQ(request.bytes[0], 0x45);
    // Bytes 12 to 19 of an IPv4 header are the source and then the destination address, so
    // 0x7F001101 must appear as 127, 0, 17, 1.
    EXPECT_EQ(std::vector<std::uint8_t>(request.bytes.begin() + 12, request.bytes.begin() + 20),
              (std::vector<std::uint8_t>{127, 0, 0, 1, 127, 0, 17, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(request.bytes.begin() + 28, request.bytes.end()), kLocate);

    const TraceFrame& cut = read.frames[1];
    EXPECT_EQ(cut.bytes.size(), vel::kIpv4UdpHeaderLength + 256);
    EXPECT_EQ(cut.length, vel::kIpv4UdpHeaderLength + 600);
}

TEST(PacketTrace, WriteErrorIsReportedOnceAndTracingStops)
{
    std::vector<std::string> reports;
    {
        // Linux lets /dev/full be opened for writing but fails writes with ENOSPC, whose text ends
        // the expected message.
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        vel::PacketTrace trace(full, "/dev/full", [&](const std::string& message) { reports.push_back(message); });
        for (int i = 0; i < 3000; ++i)
            trace.record(kTool, kUnit, kLocate.data(), kLocate.size());
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Packet trace stopped: cannot write /dev/full: No space left on device");
}

TEST(PacketTrace, StopsBeforeADatagramWouldTakeItPastItsSizeLimitWithOneReport)
{
    // The file header (24 bytes) and three frames of 16 + 35 bytes.
    constexpr std::uint64_t kLimit = 24 + 3 * 51;
    TemporaryDirectory dir("vel-packet-trace");
    std::vector<std::string> reports;
    {
        const auto trace = vel::PacketTrace::open(
            dir / "t.pcap", [&](const std::string& message) { reports.push_back(message); },
            vel::PacketTrace::SizeLimit{kLimit, "177 bytes"});
        // Three frames bring the file to 177 bytes and a fourth would make it 228, so the last
        // seven calls must add neither bytes nor further messages.
        for (int i = 0; i < 10; ++i)
            trace->record(kTool, kUnit, kLocate.data(), kLocate.size());
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "t.pcap"), kLimit);
    EXPECT_EQ(ReadTraceFrames(dir / "t.pcap").frames.size(), 3u);
    EXPECT_EQ(reports, std::vector<std::string>{"Packet trace stopped: " + (dir / "t.pcap").string() +
                                                " reached its size limit of 177 bytes"});
}

} // namespace
