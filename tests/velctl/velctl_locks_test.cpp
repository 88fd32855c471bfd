// The host's unit locks between real processes: two users on one unit,
// a thousand units under the usual descriptor limit, and a lock directory
// on a small file system that released locks do not fill.
#include <sys/stat.h>
#include <unistd.h>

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

class VelctlLocks : public VelctlAgainstSim {};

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
    // Free: the other user may take the lock, and leaves no file behind.
    const VelctlRun free = runProgram("/usr/bin/setpriv", asNobody);
    EXPECT_EQ(free.exitCode, 0) << free.err;
    EXPECT_EQ(filesIn(locks), 0u);

    RunningVelctl first({"--address", "127.0.12.9", "program", firmware(3000 * 24), "--unit", "1A07", "--capture"});
    ASSERT_TRUE(first.waitForLine("Programming from"));
    const VelctlRun refused = runProgram("/usr/bin/setpriv", asNobody);
    EXPECT_EQ(refused.exitCode, 7);
    EXPECT_EQ(refused.err, "velctl: unit 1A07 is busy: velctl process " + std::to_string(first.pid()) + " holds it\n");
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
