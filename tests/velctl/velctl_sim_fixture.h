// The velctl binary against vel-sim: a test directory with its own lock
// directory, firmware files, and vel-sim processes on loopback addresses.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "firmware_image.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

namespace velctl_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using vel::test::Bytes;
using vel::test::recordsOf;

class VelctlAgainstSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        images_ = dir() / "images";
        fs::create_directory(images_);
        // Unit locks of this test only: tests run side by side with the same keys.
        ::setenv("VEL_LOCK_DIR", dir().c_str(), 1);
    }
    // The test program's own again: this test's folder goes with it.
    void TearDown() override { ::setenv("VEL_LOCK_DIR", kTestLockDirectory.directory.path().c_str(), 1); }

    // A firmware file of `size` seeded random bytes.
    std::string firmware(std::size_t size, const std::string& name = "fw.cry")
    {
        file_ = vel::test::randomBytes(size, static_cast<unsigned>(size));
        const fs::path path = dir() / name;
        vel::test::writeBytes(path, file_);
        return path.string();
    }

    // vel-sim on `address` with `units` (ID@IP[:STATUS]) and further options.
    std::unique_ptr<vel::SimProcess> sim(const std::string& address, const Lines& units, Lines options = {})
    {
        Lines arguments{"--bind", address + ":16388", "--image-dir", images_.string()};
        for (const std::string& unit : units)
            arguments.insert(arguments.end(), {"--unit", unit});
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto process = std::make_unique<vel::SimProcess>(VEL_SIM_PATH, arguments);
        EXPECT_TRUE(process->ready());
        return process;
    }

    Bytes image(const std::string& unit) const { return vel::test::readBytes(images_ / (unit + ".bin")); }
    void clearImages() const
    {
        fs::remove_all(images_);
        fs::create_directory(images_);
    }
    const Bytes& file() const { return file_; }
    const fs::path& dir() const { return dir_.path(); }

private:
    TemporaryDirectory dir_{"velctl-test"};
    fs::path images_;
    Bytes file_;
};

} // namespace velctl_test
