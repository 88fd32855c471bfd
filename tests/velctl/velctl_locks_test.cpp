// The host's unit locks between real processes: users outside any group
// in a shared sticky folder, tools in two network namespaces, lock files
// that cannot be used, a stop while velctl waits for its units, a
// thousand units under the usual descriptor limit and more than it allows,
// a lock directory on a small file system that released locks do not fill,
// and a VEL_LOCK_DIR that cannot be used.
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "named_namespaces.h"
#include "velctl_sim_fixture.h"

namespace {

using namespace velctl_test;

// Runs `program` with `arguments` to its end, stdout and stderr captured.
VelctlRun runProgram(const std::string& program, const Lines& arguments)
{
    vel::ChildProcess process(program, arguments, vel::ChildProcess::Errors::Captured);
    process.readToEnd();
    const int exitCode = process.wait().exitCode();
    return VelctlRun{exitCode, process.out(), process.errors()};
}

std::size_t filesIn(const fs::path& directory)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

using Json = nlohmann::json;

std::vector<Json> eventsOf(const VelctlRun& run)
{
    std::vector<Json> events;
    for (const std::string& line : run.outLines())
        events.push_back(Json::parse(line));
    return events;
}

// The result or interrupted events of a run, by unit.
std::map<std::string, Json> unitEventsOf(const VelctlRun& run)
{
    std::map<std::string, Json> ended;
    for (const Json& event : eventsOf(run)) {
        if (event["event"] == "result" || event["event"] == "interrupted")
            ended[event["unit"]] = event;
    }
    return ended;
}

// The lock file of `unit` in `directory`, as the tools of this network
// namespace name it.
fs::path lockFileOf(const fs::path& directory, const std::string& unit)
{
    struct stat network {};
    EXPECT_EQ(::stat("/proc/self/ns/net", &network), 0);
    return directory / ("vel-loader-net" + std::to_string(network.st_ino) + "-unit-" + unit + ".lock");
}

// setpriv's arguments that run velctl with `arguments` as the user `uid`,
// in no supplementary group.
Lines asUser(uid_t uid, const Lines& arguments)
{
    Lines all{"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups", VELCTL_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 65533; // a user in no group, without a name

class VelctlLocks : public VelctlAgainstSim {
protected:
    bool canChangeUser() const { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

    // A folder like /run/lock: root's, writable by every user, sticky; the
    // test's folder readable by all, so other users reach it and the file.
    fs::path sharedFolder()
    {
        const fs::path locks = dir() / "shared";
        fs::create_directory(locks);
        EXPECT_EQ(::chmod(locks.c_str(), 01777), 0);
        EXPECT_EQ(::chmod(dir().c_str(), 0755), 0);
        ::setenv("VEL_LOCK_DIR", locks.c_str(), 1);
        return locks;
    }
};

TEST_F(VelctlLocks, UsersOutsideAnyGroupMeetInASharedStickyFolder)
{
    if (!canChangeUser())
        GTEST_SKIP() << "needs root and setpriv to run velctl as other users";
    const fs::path locks = sharedFolder();
    const auto peer = sim("127.0.12.12", {"1A07@192.168.1.20:4000"}, {"--delay-ms", "2"});
    const std::string fw = firmware(3000 * 24);
    const Lines reset{"--address", "127.0.12.12", "--wait", "0.3", "reset", "1A07"};

    RunningVelctl first(asUser(kNobody, {"--address", "127.0.12.12", "program", fw, "--unit", "1A07", "--capture"}),
                        "/usr/bin/setpriv");
    ASSERT_TRUE(first.waitForLine("Programming from"));
    const VelctlRun refused = runProgram("/usr/bin/setpriv", asUser(kStranger, reset));
    EXPECT_EQ(refused.exitCode, 7);
    EXPECT_EQ(refused.err, "velctl: unit 1A07 is busy: velctl process " + std::to_string(first.pid()) +
                               " of user nobody holds it\n");
    first.signal(SIGTERM);
    first.finish();
    // Its owner removed the file on release.
    EXPECT_EQ(filesIn(locks), 0u);

    // A file that nobody left behind (killed with -9) is locked by the
    // stranger through a read-only descriptor, and stays: only its owner
    // may remove it from the sticky folder.
    const fs::path left = lockFileOf(locks, "1A07");
    std::ofstream(left) << "velctl 999999\n";
    ASSERT_EQ(::chown(left.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(left.c_str(), 0644), 0);
    const VelctlRun taken = runProgram("/usr/bin/setpriv", asUser(kStranger, reset));
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_TRUE(fs::exists(left));
}

// Two namespaces, each with its own unit 1A07 on its own loopback.
class TwoNetworks : public NamedNamespaces {
public:
    TwoNetworks() : NamedNamespaces("vel-lock-")
    {
        RemoveStaleNamespaces("vel-lock-");
        for (const char* role : {"a", "b"}) {
            names.push_back(add(role));
            run({"ip -n " + names.back() + " link set lo up"});
        }
    }
    Lines names;
};

TEST_F(VelctlLocks, ToolsInTwoNetworkNamespacesNeverBlockEachOther)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for network namespaces";
    const TwoNetworks networks;
    if (!networks.problem().empty())
        GTEST_SKIP() << networks.problem();
    std::vector<std::unique_ptr<vel::SimProcess>> sims;
    for (const std::string& network : networks.names) {
        sims.push_back(std::make_unique<vel::SimProcess>(
            VEL_SIM_PATH, Lines{"--bind", "127.0.0.1:16388", "--unit", "1A07@192.168.1.20:4000", "--delay-ms", "2"},
            network));
        ASSERT_TRUE(sims.back()->ready());
    }
    const auto in = [](const std::string& network, const Lines& arguments) {
        Lines all{"netns", "exec", network, VELCTL_BINARY, "--address", "127.0.0.1", "--wait", "0.3"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    };
    RunningVelctl first(in(networks.names[0], {"program", firmware(3000 * 24), "--unit", "1A07", "--capture"}),
                        "/usr/bin/ip");
    ASSERT_TRUE(first.waitForLine("Programming from"));
    // The other network's 1A07 is another unit; this network's is busy.
    const VelctlRun other = runProgram("/usr/bin/ip", in(networks.names[1], {"reset", "1A07"}));
    EXPECT_EQ(other.exitCode, 0) << other.err;
    const VelctlRun same = runProgram("/usr/bin/ip", in(networks.names[0], {"reset", "1A07"}));
    EXPECT_EQ(same.exitCode, 7) << same.err;
    first.signal(SIGTERM);
    first.finish();
}

TEST_F(VelctlLocks, LockFileThatCannotBeUsedFailsOnlyItsUnit)
{
    const struct {
        std::string what;
        bool otherUser;
        std::string cause;
    } cases[] = {
        {"a FIFO", false, "is not a regular file but a FIFO (it is user root's, mode 0644)"},
        {"another user's, mode 0600", true, "(it is user nobody's, mode 0600) cannot be opened: Permission denied"},
    };
    const std::string fw = firmware(48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUser && !canChangeUser())
            GTEST_SKIP() << "needs root and setpriv to run velctl as another user";
        clearImages();
        const auto peer =
            sim("127.0.12.14", {"1A07@192.168.1.20:4000", "1A08@192.168.1.21:4000", "1A09@192.168.1.22:4000"});
        const fs::path locks = sharedFolder();
        const fs::path unusable = lockFileOf(locks, "1A08");
        fs::remove(unusable);
        if (c.otherUser) {
            std::ofstream(unusable) << "";
            ASSERT_EQ(::chown(unusable.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chmod(unusable.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::mkfifo(unusable.c_str(), 0644), 0);
            ASSERT_EQ(::chmod(unusable.c_str(), 0644), 0);
        }
        const Lines arguments{"--address", "127.0.12.14", "--wait",   "0.5", "--json", "program",
                              fw,          "--all",       "--capture"};
        const VelctlRun run =
            c.otherUser ? runProgram("/usr/bin/setpriv", asUser(kStranger, arguments)) : RunVelctl(arguments);

        EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
        const auto ended = unitEventsOf(run);
        ASSERT_EQ(ended.size(), 3u) << run.out;
        EXPECT_EQ(ended.at("1A07")["ok"], true);
        EXPECT_EQ(ended.at("1A09")["ok"], true);
        const Json& failed = ended.at("1A08");
        EXPECT_EQ(failed["reason"], "lock");
        EXPECT_EQ(failed["exit_code"], 6);
        EXPECT_EQ(failed["lines"][0], "lock file " + unusable.string() + " " + c.cause) << failed;
        EXPECT_EQ(image("1A07"), file());
        EXPECT_FALSE(fs::exists(dir() / "images" / "1A08.bin"));
    }
}

TEST_F(VelctlLocks, StopWhileWaitingForTheNamedUnitsEndsEachWithItsEvent)
{
    // Nothing answers on 127.0.12.15: velctl waits the whole --wait.
    const std::string fw = firmware(48);
    for (const Lines& units : {Lines{"1A07"}, Lines{"1A07", "1A08"}}) {
        SCOPED_TRACE(units.size());
        Lines arguments{"--address", "127.0.12.15", "--wait", "30", "--json", "program", fw};
        for (const std::string& unit : units)
            arguments.insert(arguments.end(), {"--unit", unit});
        RunningVelctl velctl(arguments);
        ASSERT_TRUE(velctl.waitForLine("\"start\""));
        velctl.signal(SIGINT);
        const VelctlRun run = velctl.finish();

        EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
        const auto ended = unitEventsOf(run);
        ASSERT_EQ(ended.size(), units.size()) << run.out;
        for (const std::string& unit : units) {
            const Json& event = ended.at(unit);
            EXPECT_EQ(event["event"], "interrupted");
            EXPECT_EQ(event["reason"], "interrupted");
            EXPECT_EQ(event["lines"][0], "interrupted before the first record: nothing was written to the unit");
        }
        EXPECT_EQ(eventsOf(run).back()["units"], units.size()) << run.out;
    }
}

TEST_F(VelctlLocks, LocateTheNetworkRefusesEndsEachNamedUnitWithItsResult)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace";
    // A network namespace with no route at all: every send is refused.
    const VelctlRun run =
        runProgram("/usr/bin/unshare", {"-n", VELCTL_BINARY, "--address", "10.200.0.1", "--wait", "0.3", "-v", "--json",
                                        "program", firmware(48), "--unit", "1A07", "--unit", "1A08"});
    EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
    const auto ended = unitEventsOf(run);
    ASSERT_EQ(ended.size(), 2u) << run.out;
    for (const auto& [unit, event] : ended) {
        EXPECT_EQ(event["reason"], "send_failed") << event;
        EXPECT_EQ(event["lines"][0].get<std::string>().rfind("ERROR - requests not sent: ", 0), 0u) << event;
    }
    // The start names the lock folder.
    EXPECT_EQ(eventsOf(run).front()["lock_folder"], dir().string()) << run.out;
}

TEST_F(VelctlLocks, AnotherUserIsRefusedAUnitThatIsBusy)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run velctl as another user";
    // The shared directory as the package makes it: root's, writable by a
    // group the other user (nobody, in nogroup) is in.
    const fs::path locks = dir() / "locks";
    fs::create_directory(locks);
    ASSERT_EQ(::chown(locks.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(locks.c_str(), 02770), 0);
    ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
    ::setenv("VEL_LOCK_DIR", locks.c_str(), 1);
    const Lines asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", VELCTL_BINARY, "--address", "127.0.12.9",
                         "--wait",        "0.3",           "reset",          "1A07"};

    const auto peer = sim("127.0.12.9", {"1A07@192.168.1.20:4000"}, {"--delay-ms", "2"});
    // Free: the other user may take the lock, and leaves no file behind;
    // -v names the folder.
    Lines verbose = asNobody;
    verbose.insert(verbose.begin() + 4, "-v");
    const VelctlRun free = runProgram("/usr/bin/setpriv", verbose);
    EXPECT_EQ(free.exitCode, 0) << free.err;
    EXPECT_NE(free.err.find("velctl: unit locks in " + locks.string() + "\n"), std::string::npos) << free.err;
    EXPECT_EQ(filesIn(locks), 0u);

    RunningVelctl first({"--address", "127.0.12.9", "program", firmware(3000 * 24), "--unit", "1A07", "--capture"});
    ASSERT_TRUE(first.waitForLine("Programming from"));
    const VelctlRun refused = runProgram("/usr/bin/setpriv", asNobody);
    EXPECT_EQ(refused.exitCode, 7);
    EXPECT_EQ(refused.err,
              "velctl: unit 1A07 is busy: velctl process " + std::to_string(first.pid()) + " of user root holds it\n");
    first.signal(SIGTERM);
    first.finish();
}

TEST_F(VelctlLocks, ThousandUnitsUnderTheUsualDescriptorLimit)
{
    const fs::path locks = dir() / "locks";
    fs::create_directory(locks);
    ::setenv("VEL_LOCK_DIR", locks.c_str(), 1);
    const auto peer = sim("127.0.12.10", {}, {"--units", "1000"});
    const std::string script = std::string("ulimit -n 1024 && exec ") + VELCTL_BINARY +
                               " --address 127.0.12.10 --wait 2 program \"$0\" --all --expect 1000 --capture";
    const VelctlRun run = runProgram("/bin/sh", {"-c", script, firmware(48)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::size_t ok = 0;
    for (std::size_t at = 0; (at = run.out.find("  OK ", at)) != std::string::npos; ++at)
        ++ok;
    EXPECT_EQ(ok, 1000u);
    EXPECT_EQ(filesIn(locks), 0u);
}

TEST_F(VelctlLocks, MoreUnitsThanTheDescriptorLimitAllowsAreRefusedBeforeAnyIsProgrammed)
{
    const auto peer = sim("127.0.12.16", {}, {"--units", "1100"});
    const std::string script = std::string("ulimit -n 1024 && exec ") + VELCTL_BINARY +
                               " --address 127.0.12.16 --wait 2 program \"$0\" --all --expect 1100 --capture";
    const VelctlRun run = runProgram("/bin/sh", {"-c", script, firmware(48)});
    EXPECT_EQ(run.exitCode, 6) << run.err;
    const std::string refusal =
        "velctl: 1100 units need a lock file open each, and the limit on open files (ulimit -n) "
        "allows ";
    ASSERT_EQ(run.err.rfind(refusal, 0), 0u) << run.err;
    const int allowed = std::stoi(run.err.substr(refusal.size()));
    EXPECT_GT(allowed, 1000);
    EXPECT_LT(allowed, 1024);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(filesIn(dir() / "images"), 0u);
}

TEST_F(VelctlLocks, VelLockDirThatCannotBeUsedIsAClearError)
{
    std::ofstream(dir() / "file") << "";
    const struct {
        std::string value;
        std::string error;
    } cases[] = {
        {"locks", "VEL_LOCK_DIR=locks is not an absolute path"},
        {(dir() / "missing").string(),
         "VEL_LOCK_DIR=" + (dir() / "missing").string() + " cannot be used: No such file or directory"},
        {(dir() / "file").string(), "VEL_LOCK_DIR=" + (dir() / "file").string() + " is not a directory"},
    };
    const auto peer = sim("127.0.12.17", {"1A07@192.168.1.20:4000"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("VEL_LOCK_DIR", c.value.c_str(), 1);
        const VelctlRun run = RunVelctl({"--address", "127.0.12.17", "--wait", "0.3", "reset", "1A07"});
        EXPECT_EQ(run.exitCode, 6);
        EXPECT_EQ(run.err, "velctl: " + c.error + "\n");
    }
    EXPECT_FALSE(fs::exists(dir() / "missing"));
}

TEST_F(VelctlLocks, ReleasedLocksDoNotFillASmallLockDirectory)
{
    // A file system of 8 inodes for the locks, in a mount namespace of its
    // own: four runs on five units each would need 20 files if they stayed.
    const fs::path locks = dir() / "tmpfs";
    fs::create_directory(locks);
    Lines units;
    for (int i = 0; i < 20; ++i)
        units.push_back("1B" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@10.0.0." + std::to_string(i + 1));
    const auto peer = sim("127.0.12.11", units);
    std::string runs;
    for (int round = 0; round < 4; ++round) {
        runs += std::string(VELCTL_BINARY) + " --address 127.0.12.11 --wait 1 program \"$1\" --capture";
        for (int i = round * 5; i < round * 5 + 5; ++i)
            runs += " --unit " + units[static_cast<std::size_t>(i)].substr(0, 4);
        runs += " >/dev/null || exit $?; ";
    }
    const std::string script = "mount -t tmpfs -o size=64k,nr_inodes=8,mode=0700 vel-locks \"$0\" || exit 99; "
                               "export VEL_LOCK_DIR=\"$0\"; " +
                               runs + "ls -A \"$0\"";
    const VelctlRun run = runProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, locks.string(), firmware(48)});
    if (run.exitCode == 99 || run.err.find("unshare failed") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace
