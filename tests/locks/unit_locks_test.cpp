// flock binds open files, not processes: two UnitLocks in one test process
// stand for two programs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "locks/unit_locks.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;
constexpr vel::TargetId kUnit{0x1A, 0x07};

std::size_t filesIn(const fs::path& directory)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

TEST(UnitLocks, SecondHolderIsRefusedNamingTheFirstAndTheFileGoesOnRelease)
{
    const TemporaryDirectory dir("vel-locks");
    vel::UnitLocks window(dir.path(), "vel-loader");
    vel::UnitLocks velctl(dir.path(), "velctl");

    // An empty result means that the lock was taken; otherwise the result is the message for the
    // user.
    EXPECT_EQ(window.take(kUnit), std::nullopt);
    EXPECT_EQ(window.take(kUnit), std::nullopt); // held already
    // Both holders live in this process, so the process number is the test's own and only the
    // program name tells them apart.
    EXPECT_EQ(velctl.take(kUnit), "unit 1A07 is busy: vel-loader process " + std::to_string(::getpid()) + " holds it");
    EXPECT_EQ(velctl.take({0x1A, 0x08}), std::nullopt);
    // One file for each unit held: the refused attempt added none.
    EXPECT_EQ(filesIn(dir.path()), 2u);

    // The unit was taken twice, yet one release gives it up: takes are not counted.
    window.release(kUnit);
    EXPECT_FALSE(fs::exists(window.fileOf(kUnit)));
    EXPECT_EQ(velctl.take(kUnit), std::nullopt);
    velctl.release(kUnit);
    velctl.release({0x1A, 0x08});
    EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(UnitLocks, FileLeftByAHolderThatDiedIsTakenAndRemoved)
{
    const TemporaryDirectory dir("vel-locks");
    vel::UnitLocks locks(dir.path(), "velctl");
    // The file exists but nobody holds a flock on it. Only the lock counts, so neither the file
    // nor the number in it makes the unit busy.
    std::ofstream(locks.fileOf(kUnit)) << "4711\n"; // as an older velctl wrote it
    EXPECT_EQ(locks.take(kUnit), std::nullopt);
    locks.release(kUnit);
    EXPECT_FALSE(fs::exists(locks.fileOf(kUnit)));
}

TEST(UnitLocks, DirectoryThatIsMissingOrOthersCouldChangeIsRefused)
{
    const TemporaryDirectory dir("vel-locks");
    fs::create_directory(dir / "real");
    // The link leads to an ordinary directory, so what is refused is the link itself.
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The mode is set by chmod afterwards, because the umask would cut the write bits from one
    // given at creation.
    fs::create_directory(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    std::ofstream(dir / "file") << "";
    for (const char* name : {"link", "open", "file", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(vel::UnitLocks(dir / name, "velctl"), vel::LockError);
    }
    // A missing directory is refused, not created.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Writable by all but sticky, as /run/lock: only a file's owner may
    // remove it.
    fs::create_directory(dir / "sticky");
    ::chmod((dir / "sticky").c_str(), 01777);
    EXPECT_NO_THROW(vel::UnitLocks(dir / "sticky", "velctl"));
}

// The key is the unit within the network namespace this process talks in.
TEST(UnitLocks, FileNameNamesTheNetworkNamespaceAndTheUnit)
{
    // The inode number of this entry identifies the network namespace, so programs in different
    // namespaces use different lock files for the same unit and do not block each other.
    struct stat network {};
    ASSERT_EQ(::stat("/proc/self/ns/net", &network), 0);
    EXPECT_EQ(vel::UnitLocks::LockFileName(kUnit),
              "vel-loader-net" + std::to_string(network.st_ino) + "-unit-1A07.lock");
}

TEST(UnitLocks, DefaultDirectoryIsTheHostsSharedOneOrAnAbsoluteVelLockDir)
{
    const TemporaryDirectory dir("vel-locks");
    std::ofstream(dir / "file") << "";
    const char* before = std::getenv("VEL_LOCK_DIR");
    // Copied before the variable is changed, as the pointer from getenv may not stay valid.
    const std::string kept = before ? before : "";
    ::unsetenv("VEL_LOCK_DIR");
    struct stat runLock {};
    // The mask 01002 joins the sticky bit, 01000, and write permission for others, 0002; both must
    // be set. On a host whose /run/lock is missing or set up otherwise, the default is not
    // checked.
    if (::stat("/run/lock", &runLock) == 0 && runLock.st_uid == 0 && (runLock.st_mode & 01002) == 01002) {
        EXPECT_EQ(vel::DefaultLockDirectory(), "/run/lock");
    }
    ::setenv("VEL_LOCK_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(vel::DefaultLockDirectory(), dir.path());
    // In turn a relative path, an absolute path to nothing, and an absolute path to a file that is
    // no directory.
    for (const std::string& bad : {std::string("locks"), (dir / "missing").string(), (dir / "file").string()}) {
        SCOPED_TRACE(bad);
        ::setenv("VEL_LOCK_DIR", bad.c_str(), 1);
        EXPECT_THROW(vel::DefaultLockDirectory(), vel::LockError);
    }
    ::setenv("VEL_LOCK_DIR", kept.c_str(), 1);
}

TEST(UnitLocks, LockFileThatIsNoRegularFileIsAnError)
{
    const TemporaryDirectory dir("vel-locks");
    vel::UnitLocks locks(dir.path(), "velctl");
    // The FIFO must really be there, or take would simply create a lock file and succeed. Opening
    // a FIFO can block until its other end is opened, so take has to report it rather than wait.
    ASSERT_EQ(::mkfifo(locks.fileOf(kUnit).c_str(), 0600), 0);
    EXPECT_THROW(locks.take(kUnit), vel::LockError);
}

} // namespace
