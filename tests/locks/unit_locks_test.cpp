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

    EXPECT_EQ(window.take(kUnit), std::nullopt);
    EXPECT_EQ(window.take(kUnit), std::nullopt); // held already
    EXPECT_EQ(velctl.take(kUnit), "unit 1A07 is busy: vel-loader process " + std::to_string(::getpid()) + " holds it");
    EXPECT_EQ(velctl.take({0x1A, 0x08}), std::nullopt);
    EXPECT_EQ(filesIn(dir.path()), 2u);

    window.release(kUnit);
    EXPECT_FALSE(fs::exists(dir / "unit-1A07.lock"));
    EXPECT_EQ(velctl.take(kUnit), std::nullopt);
    velctl.release(kUnit);
    velctl.release({0x1A, 0x08});
    EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(UnitLocks, FileLeftByAHolderThatDiedIsTakenAndRemoved)
{
    const TemporaryDirectory dir("vel-locks");
    std::ofstream(dir / "unit-1A07.lock") << "4711\n"; // as an older velctl wrote it
    vel::UnitLocks locks(dir.path(), "velctl");
    EXPECT_EQ(locks.take(kUnit), std::nullopt);
    locks.release(kUnit);
    EXPECT_FALSE(fs::exists(dir / "unit-1A07.lock"));
}

TEST(UnitLocks, DirectoryOthersCouldChangeIsRefused)
{
    const TemporaryDirectory dir("vel-locks");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    fs::create_directory(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    fs::create_directory(dir / "sticky");
    ::chmod((dir / "sticky").c_str(), 01777);
    for (const char* name : {"link", "open", "sticky"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(vel::UnitLocks(dir / name, "velctl"), vel::LockError);
    }
    // Made when missing, parents and all, for this user alone.
    const vel::UnitLocks made(dir / "a" / "b", "velctl");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(UnitLocks, LockFileThatIsNoRegularFileIsAnError)
{
    const TemporaryDirectory dir("vel-locks");
    ASSERT_EQ(::mkfifo((dir / "unit-1A07.lock").c_str(), 0600), 0);
    vel::UnitLocks locks(dir.path(), "velctl");
    EXPECT_THROW(locks.take(kUnit), vel::LockError);
}

} // namespace
