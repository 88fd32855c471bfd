// The real binary on a loopback address of its own, over a real socket.
#include "firmware_image.h"
#include "hex_text.h"
#include "temporary_directory.h"
#include "trace_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "child_process.h"

namespace vel::sim {
namespace {

using vel::test::bytesOf;
using vel::test::golden;
using vel::test::hexOf;

constexpr const char* kAddress = "127.0.0.201";
constexpr int kDeadlineMs = 5000;

constexpr auto kCaptured = ChildProcess::Errors::Captured;

// vel-sim's first line on stdout, or "" when none came before the deadline.
std::string firstLine(ChildProcess& sim) { return sim.readLine(std::chrono::milliseconds(kDeadlineMs)).value_or(""); }

// A UDP peer playing the tool's part.
class ToolSocket {
public:
    explicit ToolSocket(std::uint16_t simPort) : fd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sim_.sin_family = AF_INET;
        sim_.sin_port = htons(simPort);
        ::inet_pton(AF_INET, kAddress, &sim_.sin_addr);
    }
    ~ToolSocket() { ::close(fd_); }

    void send(std::string_view requestHex)
    {
        const std::vector<std::uint8_t> request = bytesOf(requestHex);
        ::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&sim_), sizeof sim_);
    }

    // Requests of one length as one segmented send (UDP_SEGMENT), which the
    // kernel cuts into one datagram each; false where the kernel refuses it.
    bool sendSegmented(const std::vector<std::string>& requestsHex)
    {
        std::vector<std::uint8_t> requests;
        for (const std::string& hex : requestsHex) {
            const std::vector<std::uint8_t> request = bytesOf(hex);
            requests.insert(requests.end(), request.begin(), request.end());
        }
        iovec vector{requests.data(), requests.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
        msghdr message{};
        message.msg_name = &sim_;
        message.msg_namelen = sizeof sim_;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* segment = CMSG_FIRSTHDR(&message);
        segment->cmsg_level = SOL_UDP;
        segment->cmsg_type = UDP_SEGMENT;
        segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto length = static_cast<std::uint16_t>(requests.size() / requestsHex.size());
        std::memcpy(CMSG_DATA(segment), &length, sizeof length);
        return ::sendmsg(fd_, &message, 0) == static_cast<ssize_t>(requests.size());
    }

    // The next datagram back, or "" at the deadline.
    std::string receive()
    {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, kDeadlineMs) != 1)
            return "";
        std::uint8_t reply[512];
        const ssize_t size = ::recv(fd_, reply, sizeof reply, 0);
        return size > 0 ? hexOf(std::span(reply, static_cast<std::size_t>(size))) : "";
    }

    // Sends the request and returns the first datagram back, or "" at the deadline.
    std::string exchange(std::string_view requestHex)
    {
        send(requestHex);
        return receive();
    }

private:
    int fd_;
    sockaddr_in sim_{};
};

std::string readFile(const std::filesystem::path& path) { return hexOf(vel::test::readBytes(path)); }

TEST(VelSimProcess, AnswersOverUdpAndHasTheImageOnDiskByTheAcknowledgement)
{
    const TemporaryDirectory directory("vel-sim-test");
    ChildProcess sim(VEL_SIM_PATH,
                     {"--bind", std::string(kAddress) + ":0", "--unit", "1A07@192.168.1.20", "--image-dir",
                      directory.path().string()},
                     kCaptured);

    const std::string ready = firstLine(sim);
    const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
    ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
    EXPECT_TRUE(ready.ends_with(" with 1 units")) << ready;
    ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));

    EXPECT_EQ(tool.exchange("5AA5 0000 0000 00"), golden("5AA5 0014 0000 00 010203 1A07 C0A80114 0000 00 00"));
    EXPECT_EQ(tool.exchange("5AA5 0000 0001 03"), golden("5AA5 0014 0001 03 010203 1A07 C0A80114 4000 00 00"));
    const std::string record = "000102030405060708090A0B0C0D0E0F1011121314151617";
    EXPECT_EQ(tool.exchange("5AA5 1A07 0002 04" + record), golden("5AA5 0014 0002 04 010203 1A07 C0A80114 4010 01 00"));
    const auto image = directory / "1A07.bin";
    EXPECT_EQ(readFile(image), record);

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait().exitCode(), 0);
    EXPECT_EQ(readFile(image), record);
}

TEST(VelSimProcess, RepeatRuleDecidesWhetherARecordSentTwiceIsStoredTwice)
{
    const std::string record = "000102030405060708090A0B0C0D0E0F1011121314151617";
    const struct {
        std::vector<std::string> option;
        std::string image;
    } cases[] = {
        {{}, record},
        {{"--repeat-rule", "retransmission"}, record},
        {{"--repeat-rule", "store"}, record + record},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option.empty() ? "default" : c.option[1]);
        const TemporaryDirectory directory("vel-sim-test");
        std::vector<std::string> arguments{"--bind",      std::string(kAddress) + ":0",
                                           "--unit",      "1A07@192.168.1.20:4000",
                                           "--image-dir", directory.path().string()};
        arguments.insert(arguments.end(), c.option.begin(), c.option.end());
        ChildProcess sim(VEL_SIM_PATH, arguments, kCaptured);
        const std::string ready = firstLine(sim);
        const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
        ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
        ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));

        // Both copies are acknowledged; the data PDU number counts what was stored.
        EXPECT_EQ(tool.exchange("5AA5 1A07 0000 04" + record),
                  golden("5AA5 0014 0000 04 010203 1A07 C0A80114 4010 01 00"));
        const std::string stored = c.image.size() == record.size() ? "01" : "02";
        EXPECT_EQ(tool.exchange("5AA5 1A07 0001 04" + record),
                  golden("5AA5 0014 0001 04 010203 1A07 C0A80114 4010 " + stored + " 00"));
        EXPECT_EQ(readFile(directory / "1A07.bin"), c.image);

        sim.signal(SIGTERM);
        EXPECT_EQ(sim.wait().exitCode(), 0);
    }
}

// A reply delay counts from when the request reached the socket, however
// late vel-sim reads it, and no reply leaves before its delay.
TEST(VelSimProcess, DelaysAReplyFromTheRequestsArrivalNotFromItsRead)
{
    using namespace std::chrono_literals;
    constexpr auto kDelay = 300ms;
    constexpr auto kStopped = 400ms;
    ChildProcess sim(VEL_SIM_PATH,
                     {"--bind", std::string(kAddress) + ":0", "--unit", "1A07@192.168.1.20", "--delay-ms",
                      std::to_string(kDelay.count())},
                     kCaptured);
    const std::string ready = firstLine(sim);
    const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
    ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
    ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));
    const std::string locateReply = golden("5AA5 0014 0000 00 010203 1A07 C0A80114 0000 00 00");

    auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(tool.exchange("5AA5 0000 0000 00"), locateReply);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, kDelay);

    // Stopped past the delay: the request waits unread, and the reply leaves
    // as soon as vel-sim runs again rather than a whole delay later.
    sim.signal(SIGSTOP);
    std::thread resume([&] {
        std::this_thread::sleep_for(kStopped);
        sim.signal(SIGCONT);
    });
    sent = std::chrono::steady_clock::now();
    EXPECT_EQ(tool.exchange("5AA5 0000 0000 00"), locateReply);
    const auto took = std::chrono::steady_clock::now() - sent;
    resume.join();
    EXPECT_GE(took, kStopped);
    EXPECT_LT(took, kStopped + kDelay - 50ms);
}

// Requests that arrive together as one buffer (a segmented send) are
// answered each on its own, and replies that come due together go out as
// separate datagrams, in order, traced one by one.
TEST(VelSimProcess, AnswersEachRequestOfASegmentedSendWithADatagramOfItsOwn)
{
    const TemporaryDirectory directory("vel-sim-test");
    const auto trace = directory / "sim.pcap";
    ChildProcess sim(VEL_SIM_PATH,
                     {"--bind", std::string(kAddress) + ":0", "--unit", "1A07@192.168.1.20:4000", "--unit",
                      "1A08@192.168.1.21:4000", "--unit", "1A09@192.168.1.22:4000", "--delay-ms", "50", "--trace",
                      trace.string()},
                     kCaptured);
    const std::string ready = firstLine(sim);
    const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
    ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
    ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));

    const std::string record = "000102030405060708090A0B0C0D0E0F1011121314151617";
    if (!tool.sendSegmented({"5AA5 1A07 0010 04" + record, "5AA5 1A08 0011 04" + record, "5AA5 1A09 0012 04" + record,
                             "5AA5 1A07 0013 04" + record}))
        GTEST_SKIP() << "this kernel sends no segmented datagrams: " << std::strerror(errno);
    EXPECT_EQ(tool.receive(), golden("5AA5 0014 0010 04 010203 1A07 C0A80114 4010 01 00"));
    EXPECT_EQ(tool.receive(), golden("5AA5 0014 0011 04 010203 1A08 C0A80115 4010 01 00"));
    EXPECT_EQ(tool.receive(), golden("5AA5 0014 0012 04 010203 1A09 C0A80116 4010 01 00"));
    // The same record again, right after it: a retransmission, acknowledged
    // and not stored again.
    EXPECT_EQ(tool.receive(), golden("5AA5 0014 0013 04 010203 1A07 C0A80114 4010 01 00"));

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait().exitCode(), 0);
    const TraceFrames frames = ReadTraceFrames(trace);
    ASSERT_EQ(frames.frames.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // IPv4 and UDP headers, then a record request or a status reply.
        EXPECT_EQ(frames.frames[i].length, 28u + (i < 4 ? 31u : 20u));
    }
}

// 4096 units answering locates with a long delay: the replies waiting are
// bounded, and what does not fit is dropped and counted.
TEST(VelSimProcess, DelayedRepliesBeyondTheQueuesRoomAreDroppedAndCounted)
{
    using namespace std::chrono_literals;
    ChildProcess sim(VEL_SIM_PATH, {"--bind", std::string(kAddress) + ":0", "--units", "4096", "--delay-ms", "5000"},
                     kCaptured);
    const std::string ready = firstLine(sim);
    const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
    ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
    ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));

    // 20 locates: 81,920 replies, 65,536 of which fit.
    for (int locate = 0; locate < 20; ++locate)
        tool.send("5AA5 0000 00" + hexOf(std::array{static_cast<std::uint8_t>(locate)}) + " 00");
    // Before the first reply is due; the drops happen as the locates are read.
    std::this_thread::sleep_for(2s);
    sim.signal(SIGTERM);
    const ChildExit exit = sim.wait();
    sim.readToEnd();

    EXPECT_EQ(exit.exitCode(), 0) << sim.errors();
    EXPECT_NE(sim.errors().find("vel-sim: 65536 delayed replies are waiting, the most there is room for"),
              std::string::npos)
        << sim.errors();
    EXPECT_NE(sim.errors().find("vel-sim: 16384 delayed replies dropped: the queue was full\n"), std::string::npos)
        << sim.errors();
}

TEST(VelSimProcess, RefusesABadArgumentWithOneLine)
{
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--drop", "2"}, std::vector<std::string>{"--repeat-rule", "keep"}}) {
        SCOPED_TRACE(bad[0]);
        ChildProcess sim(VEL_SIM_PATH, bad, kCaptured);
        EXPECT_EQ(sim.wait().exitCode(), 2);
        sim.readToEnd();
        const std::string& errors = sim.errors();
        EXPECT_EQ(errors.rfind("vel-sim: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

} // namespace
} // namespace vel::sim
