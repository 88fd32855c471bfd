// One master, one unit, on a segment this test builds for itself: network
// namespaces for the tool, the unit (vel-sim joined to the group), a forger
// and another master, each host's veth on one bridge in the tool's
// namespace, and the tool's multicast route on the bridge.  No interface of
// the test exists outside its namespaces, so no datagram can leave them; the
// namespaces are removed when the tests end, however they end.  Needs root;
// skipped otherwise.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "named_namespaces.h"
#include "protocol/control_request.h"
#include "reply_builder.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kPrefix = "vel23-";
constexpr const char* kGroup = "230.10.10.11";
constexpr const char* kUnitAddress = "10.223.0.20";
constexpr const char* kForgerAddress = "10.223.0.30";
constexpr const char* kMasterAddress = "10.223.0.40";
// Each host's end of its link to the bridge; names live inside the namespaces.
constexpr const char* kHostLink = "vel23-host";

// The segment: created by the constructor, removed by the destructor.
class Segment : public NamedNamespaces {
public:
    Segment()
        : NamedNamespaces(kPrefix), tool_(add("tool")), unit_(add("unit")), forger_(add("forger")),
          master_(add("master"))
    {
        const std::string tool = "ip -n " + tool_ + " ";
        Lines commands{
            tool + "link set lo up",
            tool + "link add vel23-br type bridge mcast_snooping 0",
            tool + "addr add 10.223.0.1/24 dev vel23-br",
            tool + "link set vel23-br up",
            tool + "route add 224.0.0.0/4 dev vel23-br",
        };
        const struct {
            const std::string& name;
            const char* port;
            const char* address;
        } hosts[] = {{unit_, "vel23-unit", kUnitAddress},
                     {forger_, "vel23-forger", kForgerAddress},
                     {master_, "vel23-master", kMasterAddress}};
        for (const auto& host : hosts) {
            const std::string inHost = "ip -n " + host.name + " ";
            commands.insert(
                commands.end(),
                {tool + "link add " + host.port + " type veth peer name " + kHostLink + " netns " + host.name,
                 tool + "link set " + host.port + " master vel23-br", tool + "link set " + host.port + " up",
                 inHost + "addr add " + host.address + "/24 dev " + kHostLink, inHost + "link set lo up",
                 inHost + "link set " + kHostLink + " up", inHost + "route add 224.0.0.0/4 dev " + kHostLink});
        }
        run(commands);
    }

    const std::string& tool() const { return tool_; }
    const std::string& unit() const { return unit_; }
    const std::string& forger() const { return forger_; }
    const std::string& master() const { return master_; }

private:
    std::string tool_, unit_, forger_, master_;
};

Segment* g_segment = nullptr;

// A host of the segment: `body` runs in a child process in namespace
// `name` until it returns or the host is destroyed.  The host is made once
// the body has written to the descriptor it is given (or ended).
class Host {
public:
    Host(const std::string& name, const std::function<void(int ready)>& body)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (EnterNamedNamespace(name).empty())
                body(ready[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~Host()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Waits for the body to return.
    void join()
    {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

sockaddr_in socketAddress(const char* address, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    return to;
}

// A socket that receives what is sent to the group on the unit's port, as
// a unit on the host link does.
int groupMember()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in group = socketAddress(kGroup, 16388);
    ::bind(socket, reinterpret_cast<const sockaddr*>(&group), sizeof group);
    ip_mreqn join{};
    join.imr_multiaddr = group.sin_addr;
    join.imr_ifindex = static_cast<int>(::if_nametoindex(kHostLink));
    ::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
    return socket;
}

// Answers every request to the group at once as unit 1A07 would if all
// went well: in loader mode, each record acknowledged.
void forgeUnit(int ready)
{
    const int socket = groupMember();
    // The tool's link address is resolved before the first answer must go.
    const sockaddr_in tool = socketAddress("10.223.0.1", 9);
    ::sendto(socket, "", 0, 0, reinterpret_cast<const sockaddr*>(&tool), sizeof tool);
    ::usleep(50'000);
    [[maybe_unused]] const ssize_t written = ::write(ready, "r", 1);
    std::uint8_t request[256];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size =
            ::recvfrom(socket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 7)
            continue;
        const std::uint8_t command = request[6];
        const UnitReply reply{.sequence = static_cast<std::uint16_t>(request[4] << 8 | request[5]),
                              .type = command,
                              .ip = {10, 223, 0, 30},
                              .status = static_cast<std::uint16_t>(command == 4 ? 0x4010 : 0x4000)};
        ::sendto(socket, reply.bytes().data(), 20, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

// Answers only the locate, as unit 1A07 from the forger's address, 100 ms
// late: after a locate that ended at the unit's own answer.
void answerTheLocateLate(int ready)
{
    const int socket = groupMember();
    [[maybe_unused]] const ssize_t written = ::write(ready, "r", 1);
    std::uint8_t request[256];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size =
            ::recvfrom(socket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 7 || request[6] != 0)
            continue;
        ::usleep(100'000);
        const UnitReply reply{.sequence = static_cast<std::uint16_t>(request[4] << 8 | request[5]),
                              .type = 0,
                              .ip = {10, 223, 0, 30},
                              .status = 0x4000};
        ::sendto(socket, reply.bytes().data(), 20, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

// Sends `command` to `unit` through the group, once, as another master.
void sendThroughTheGroup(vel::TargetId unit, vel::wire::Command command)
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    vel::ControlSequence numbers(0x1234);
    vel::RequestBuffer request{};
    const std::size_t length = vel::WriteCommand(request, unit, numbers, command);
    const sockaddr_in group = socketAddress(kGroup, 16388);
    ::sendto(socket, request.data(), length, 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
    ::close(socket);
}

class OneMasterOnASegment : public ::testing::Test {
protected:
    // A file of `records` different records.
    std::string firmware(int records)
    {
        std::string content;
        for (int i = 0; i < records * 24; ++i)
            content += static_cast<char>('a' + (i * 7 + i / 24) % 26);
        std::ofstream(file()) << content;
        return content;
    }
    std::string file() const { return (dir_ / "fw.cry").string(); }
    std::string image() const
    {
        std::ifstream in(dir_ / "images" / "1A07.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // vel-sim in the unit's namespace: 1A07 with `status`, answering after `delayMs`.
    std::unique_ptr<vel::SimProcess> unit(const char* status, const char* delayMs)
    {
        fs::create_directories(dir_ / "images");
        auto sim =
            std::make_unique<vel::SimProcess>(VEL_SIM_PATH,
                                              Lines{"--multicast", kGroup, "--interface", kHostLink, "--unit",
                                                    std::string("1A07@") + kUnitAddress + ":" + status, "--delay-ms",
                                                    delayMs, "--image-dir", (dir_ / "images").string()},
                                              g_segment->unit());
        EXPECT_TRUE(sim->ready());
        return sim;
    }
    // velctl with `arguments`, to which the other master's host sends
    // `command` for `target` through the group once the run has begun.
    static VelctlRun runWhileAnotherMasterSends(const Lines& arguments, vel::TargetId target,
                                                vel::wire::Command command)
    {
        RunningVelctl running(arguments);
        EXPECT_TRUE(running.waitForLine(R"("event":"progress")"));
        Host master(g_segment->master(), [&](int) { sendThroughTheGroup(target, command); });
        master.join();
        return running.finish();
    }
    // The JSON result event of unit 1A07.
    static nlohmann::json resultOf(const VelctlRun& run)
    {
        for (const std::string& line : run.outLines()) {
            const auto object = nlohmann::json::parse(line);
            if (object["event"] == "result" && object["unit"] == "1A07")
                return object;
        }
        return {};
    }

    TemporaryDirectory dir_{"velctl-segment"};
};

// Two hosts answer the locate as 1A07: the unit is refused, naming both, and
// nothing is sent to it.
TEST_F(OneMasterOnASegment, AUnitThatAnswersTheLocateFromTwoAddressesIsRefused)
{
    const auto sim = unit("4000", "1");
    const Host forger(g_segment->forger(), forgeUnit);
    firmware(20);

    const VelctlRun run = RunVelctl({"--json", "--wait", "0.5", "program", file(), "--all"});

    EXPECT_EQ(run.exitCode, 8) << run.out << run.err;
    const auto result = resultOf(run);
    EXPECT_EQ(result["reason"], "second_source") << run.out;
    const std::string line = result["lines"][0].get<std::string>();
    EXPECT_NE(line.find("unit 1A07 is ambiguous: it answered the locate from "), std::string::npos) << line;
    EXPECT_NE(line.find(kUnitAddress), std::string::npos) << line;
    EXPECT_NE(line.find(kForgerAddress), std::string::npos) << line;
    EXPECT_EQ(image(), "");
}

// Named by key, the locate ends at the first answer, mostly the forger's:
// the unit's own replies to the run's requests (5 ms later) fail the run.
// On a loaded machine the forger is sometimes slower than the unit, whose
// answer (not in loader mode) then ends the run first; never is it OK.
TEST_F(OneMasterOnASegment, ASecondSourceDuringTheRunFailsIt)
{
    const auto sim = unit("0000", "5");
    const Host forger(g_segment->forger(), forgeUnit);
    firmware(20);

    int seen = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const VelctlRun run = RunVelctl({"--json", "--wait", "0.5", "program", file(), "--unit", "1A07"});

        const auto result = resultOf(run);
        EXPECT_EQ(result["ok"], false) << run.out;
        if (run.exitCode == 8) {
            ++seen;
            EXPECT_EQ(result["reason"], "second_source") << run.out;
        } else {
            EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
            EXPECT_EQ(result["reason"], "not_in_loader_mode") << run.out;
        }
    }
    EXPECT_GT(seen, 0);
}

// A run unwatched by anyone else ends OK: velctl's own requests, which come
// back on the group, do not count.  Another master's Erase Program to the
// unit during the run fails it.
TEST_F(OneMasterOnASegment, AnotherMastersRequestDuringTheRunFailsIt)
{
    const auto sim = unit("4000", "1");
    const std::string content = firmware(400);
    const Lines arguments{"--json", "-v", "--wait", "0.5", "program", file(), "--unit", "1A07"};

    const VelctlRun alone = RunVelctl(arguments);
    ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
    EXPECT_EQ(resultOf(alone)["reason"], nullptr);
    EXPECT_EQ(alone.err.find("cannot watch"), std::string::npos) << alone.err;
    EXPECT_EQ(image(), content);

    const VelctlRun run = runWhileAnotherMasterSends(arguments, {0x1A, 0x07}, vel::wire::Command::EraseProgramMemory);

    EXPECT_EQ(run.exitCode, 8) << run.out << run.err;
    const auto result = resultOf(run);
    EXPECT_EQ(result["reason"], "another_master") << run.out;
    EXPECT_EQ(result["lines"][0], "another tool sent Erase Program to 1A07 during the run") << run.out;
    EXPECT_LT(result["records"].get<int>(), 400) << run.out;
}

// Another master's request to every unit (00 00) fails the run as well (a
// locate to 00 00 is harmless: the first run above heard velctl's own).  So
// does its Reset of the unit, though what velctl hears from the unit first
// is an acknowledgement saying that it is not in loader mode: the Reset that
// made it so is already waiting on the group.  Each case a few times, as the
// order of what arrives varies.
TEST_F(OneMasterOnASegment, AnotherMastersRequestsAreReportedAsAnotherMaster)
{
    const auto sim = unit("4000", "1");
    firmware(400);
    const struct {
        vel::TargetId target;
        vel::wire::Command command;
        std::string line;
    } cases[] = {
        {vel::kNoTarget, vel::wire::Command::Capture, "another tool sent Capture to every unit (0000) during the run"},
        {{0x1A, 0x07}, vel::wire::Command::Reset, "another tool sent Reset to 1A07 during the run"},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            // --capture: the unit leaves loader mode on the Reset.
            const VelctlRun run = runWhileAnotherMasterSends(
                {"--json", "--wait", "0.5", "program", file(), "--unit", "1A07", "--capture"}, c.target, c.command);

            EXPECT_EQ(run.exitCode, 8) << run.out << run.err;
            const auto result = resultOf(run);
            EXPECT_EQ(result["reason"], "another_master") << run.out;
            EXPECT_EQ(result["lines"][0], c.line) << run.out;
        }
    }
}

// A second source whose locate answer comes only once the run has begun
// (the locate ended at the unit's own answer) fails the run.
TEST_F(OneMasterOnASegment, ALocateAnswerFromASecondSourceDuringTheRunFailsIt)
{
    const auto sim = unit("4000", "1");
    const Host forger(g_segment->forger(), answerTheLocateLate);
    firmware(400);

    const VelctlRun run = RunVelctl({"--json", "--wait", "0.5", "program", file(), "--unit", "1A07"});

    EXPECT_EQ(run.exitCode, 8) << run.out << run.err;
    const auto result = resultOf(run);
    EXPECT_EQ(result["reason"], "second_source") << run.out;
    EXPECT_EQ(result["lines"][0], std::string("ERROR - 1A07 answered the locate from ") + kForgerAddress +
                                      " as well as from " + kUnitAddress +
                                      ", during its run: a second source answers as the unit")
        << run.out;
    EXPECT_LT(result["records"].get<int>(), 400) << run.out;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RunTestsInToolNamespace<Segment>("OneMasterOnASegment", kPrefix, [](Segment& segment) {
        g_segment = &segment;
        return RUN_ALL_TESTS();
    });
}
