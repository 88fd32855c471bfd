// The real binary on a loopback address of its own, over a real socket.
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <thread>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. posix_spawn is handed it below, so the child runs
// with the test's own environment.
extern char** environ;

namespace vel::sim {
namespace {

using test::bytesOf;
using test::golden;
using test::hexOf;

constexpr const char* kAddress = "127.0.0.201";
// Bounds one whole readUntil call, and separately the wait for a reply in exchange. exitStatus has
// no such limit.
constexpr int kDeadlineMs = 5000;

// vel-sim as a child process with its stdout and stderr on pipes.
class SimProcess {
public:
    // Returns as soon as the child is spawned, not when it is ready to answer; firstLine is how a
    // test waits for that.
    explicit SimProcess(std::vector<std::string> arguments)
    {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe");
        // These run in the child, in the order added, before the binary starts: the write ends
        // become descriptors 1 and 2, and the read ends are closed because only the parent reads.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // Must come before argv is filled: argv points into these strings, and a later insert
        // could move them. The closing null marks the end of the list for posix_spawn.
        arguments.insert(arguments.begin(), VEL_SIM_BINARY);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, VEL_SIM_BINARY, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        // The parent then gives up its write ends. While it held them, read would not report end
        // of file, and allErrors would run to its deadline even after the child had exited.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        stdout_ = out[0];
        stderr_ = err[0];
    }

    ~SimProcess()
    {
        // exitStatus sets pid_ to 0 once the child is reaped. Without this check kill(0, SIGKILL)
        // would hit the test's own process group.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stdout_);
        ::close(stderr_);
    }

    // The first line on stdout, or what came before the deadline.
    std::string firstLine() { return readUntil(stdout_, true); }
    // Ends at end of file, so it returns promptly once the child has exited; a child that keeps
    // running costs the whole deadline.
    std::string allErrors() { return readUntil(stderr_, false); }

    // Call it before exitStatus: afterwards pid_ is 0, which kill takes as the caller's process
    // group.
    void signal(int number) { ::kill(pid_, number); }

    // Blocks until the child ends, so the child must be exiting by itself or have been sent a
    // signal that ends it. Death by a signal gives -1, so an unhandled SIGTERM cannot pass for a
    // clean exit with 0.
    int exitStatus()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Collects pieces, since a pipe may deliver a line in several reads. With lineOnly it stops
    // once a newline is in, and may return bytes beyond it. A timeout or error gives back what has
    // arrived, so the caller's expectations show the shortfall.
    static std::string readUntil(int fd, bool lineOnly)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (!(lineOnly && text.find('\n') != std::string::npos)) {
            pollfd watched{fd, POLLIN, 0};
            // Worked out afresh on each pass, so output arriving in small pieces cannot stretch
            // the total. Zero or less has to end the loop, because poll takes a negative timeout
            // as no limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            char buffer[256];
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
                break;
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

    pid_t pid_ = 0;
    int stdout_ = -1;
    int stderr_ = -1;
};

// A UDP peer playing the tool's part.
class ToolSocket {
public:
    // The socket is not bound: the first sendto gives it a local port, which it keeps for later
    // exchanges.
    explicit ToolSocket(std::uint16_t simPort) : fd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sim_.sin_family = AF_INET;
        sim_.sin_port = htons(simPort);
        ::inet_pton(AF_INET, kAddress, &sim_.sin_addr);
    }
    ~ToolSocket() { ::close(fd_); }

    // Sends the request and returns the first datagram back, or "" at the deadline.
    std::string exchange(std::string_view requestHex)
    {
        const std::vector<std::uint8_t> request = bytesOf(requestHex);
        ::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&sim_), sizeof sim_);
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, kDeadlineMs) != 1)
            return "";
        std::uint8_t reply[512];
        const ssize_t size = ::recv(fd_, reply, sizeof reply, 0);
        return size > 0 ? hexOf(std::span(reply, static_cast<std::size_t>(size))) : "";
    }

private:
    int fd_;
    sockaddr_in sim_{};
};

// A file that cannot be opened reads as empty, so a missing image fails the comparison instead of
// throwing.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    return hexOf(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(VelSimProcess, AnswersOverUdpAndHasTheImageOnDiskByTheAcknowledgement)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char directory[] = "/tmp/vel-sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    SimProcess sim({"--bind", std::string(kAddress) + ":0", "--unit", "1A07@192.168.1.20", "--image-dir", directory});

    const std::string ready = sim.firstLine();
    const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
    ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
    EXPECT_NE(ready.find(" with 1 units\n"), std::string::npos) << ready;
    // Port 0 in --bind lets the system pick a free port, which only the ready line tells. stoi
    // stops at the first non-digit: "40001 with 1 units" gives 40001.
    ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));

    EXPECT_EQ(tool.exchange("5AA5 0000 0000 00"), golden("5AA5 0014 0000 00 010203 1A07 C0A80114 0000 00 00"));
    EXPECT_EQ(tool.exchange("5AA5 0000 0001 03"), golden("5AA5 0014 0001 03 010203 1A07 C0A80114 4000 00 00"));
    const std::string record = "000102030405060708090A0B0C0D0E0F1011121314151617";
    EXPECT_EQ(tool.exchange("5AA5 1A07 0002 04" + record),
              golden("5AA5 0014 0002 04 010203 1A07 C0A80114 4010 01 00"));
    const std::string image = std::string(directory) + "/1A07.bin";
    // Read while vel-sim is still running: an image written only at exit would fail here.
    EXPECT_EQ(readFile(image), record);

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
    EXPECT_EQ(readFile(image), record);
    // rmdir removes only an empty directory, so the image goes first.
    std::remove(image.c_str());
    ::rmdir(directory);
}

TEST(VelSimProcess, RepeatRuleDecidesWhetherARecordSentTwiceIsStoredTwice)
{
    // The two copies differ in sequence number, 0000 and 0001, but not in content. The default has
    // to behave like "retransmission".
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
        char directory[] = "/tmp/vel-sim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(directory), nullptr);
        // With :4000 on the unit the record is accepted at once; no command 03 goes before it,
        // unlike in the test above.
        std::vector<std::string> arguments{"--bind", std::string(kAddress) + ":0", "--unit", "1A07@192.168.1.20:4000",
                                           "--image-dir", directory};
        arguments.insert(arguments.end(), c.option.begin(), c.option.end());
        SimProcess sim(arguments);
        const std::string ready = sim.firstLine();
        const std::string prefix = std::string("vel-sim: listening on ") + kAddress + ":";
        ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
        ToolSocket tool(static_cast<std::uint16_t>(std::stoi(ready.substr(prefix.size()))));

        // Both copies are acknowledged; the data PDU number counts what was stored.
        EXPECT_EQ(tool.exchange("5AA5 1A07 0000 04" + record),
                  golden("5AA5 0014 0000 04 010203 1A07 C0A80114 4010 01 00"));
        const std::string stored = c.image.size() == record.size() ? "01" : "02";
        EXPECT_EQ(tool.exchange("5AA5 1A07 0001 04" + record),
                  golden("5AA5 0014 0001 04 010203 1A07 C0A80114 4010 " + stored + " 00"));
        const std::string image = std::string(directory) + "/1A07.bin";
        EXPECT_EQ(readFile(image), c.image);

        sim.signal(SIGTERM);
        EXPECT_EQ(sim.exitStatus(), 0);
        std::remove(image.c_str());
        ::rmdir(directory);
    }
}

// A reply delay counts from when the request reached the socket, however
// late vel-sim reads it, and no reply leaves before its delay.
TEST(VelSimProcess, DelaysAReplyFromTheRequestsArrivalNotFromItsRead)
{
    using namespace std::chrono_literals;
    // kStopped must exceed kDelay, so that the reply is already due when vel-sim resumes.
    constexpr auto kDelay = 300ms;
    constexpr auto kStopped = 400ms;
    SimProcess sim({"--bind", std::string(kAddress) + ":0", "--unit", "1A07@192.168.1.20", "--delay-ms",
                    std::to_string(kDelay.count())});
    const std::string ready = sim.firstLine();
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
    // exchange blocks this thread until the reply comes, so SIGCONT has to come from another one.
    std::thread resume([&] {
        std::this_thread::sleep_for(kStopped);
        sim.signal(SIGCONT);
    });
    sent = std::chrono::steady_clock::now();
    EXPECT_EQ(tool.exchange("5AA5 0000 0000 00"), locateReply);
    const auto took = std::chrono::steady_clock::now() - sent;
    // The thread uses sim by reference and must end before sim does; destroying it unjoined would
    // also terminate the test.
    resume.join();
    EXPECT_GE(took, kStopped);
    // Counted from arrival the reply comes at about 400 ms, counted from the read at about 700 ms.
    // The bound of 650 ms tells the two apart.
    EXPECT_LT(took, kStopped + kDelay - 50ms);
}

TEST(VelSimProcess, RefusesABadArgumentWithOneLine)
{
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--drop", "2"}, std::vector<std::string>{"--repeat-rule", "keep"}}) {
        SCOPED_TRACE(bad[0]);
        SimProcess sim(bad);
        // Waiting first is fine here, as one line fits in the pipe and stays readable after the
        // child has gone.
        EXPECT_EQ(sim.exitStatus(), 2);
        const std::string errors = sim.allErrors();
        EXPECT_EQ(errors.rfind("vel-sim: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

} // namespace
} // namespace vel::sim
