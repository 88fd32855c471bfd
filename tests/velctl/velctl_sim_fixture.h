// The velctl binary against vel-sim: a test directory with its own lock
// directory, firmware files, and vel-sim processes on loopback addresses.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "sim_process.h"
#include "velctl_process.h"

namespace velctl_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// What a unit receives for a file: 24-byte records, where a short last read
// leaves the previous record's tail behind its new bytes.
inline Bytes recordsOf(const Bytes& file)
{
    Bytes sent;
    std::array<std::uint8_t, 24> record{};
    for (std::size_t offset = 0; offset < file.size(); offset += 24) {
        const std::size_t n = std::min<std::size_t>(24, file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, record.begin());
        sent.insert(sent.end(), record.begin(), record.end());
    }
    return sent;
}

inline Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class VelctlAgainstSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velctl-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        images_ = dir_ / "images";
        fs::create_directory(images_);
        // Unit locks of this test only: tests run side by side with the same keys.
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A firmware file of `size` seeded random bytes.
    std::string firmware(std::size_t size, const std::string& name = "fw.cry")
    {
        std::mt19937 generator(static_cast<unsigned>(size));
        file_.resize(size);
        for (auto& byte : file_)
            byte = static_cast<std::uint8_t>(generator());
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file_.data()),
                                                     static_cast<std::streamsize>(file_.size()));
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

    Bytes image(const std::string& unit) const { return readFile(images_ / (unit + ".bin")); }
    void clearImages() const
    {
        fs::remove_all(images_);
        fs::create_directory(images_);
    }
    const Bytes& file() const { return file_; }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    fs::path images_;
    Bytes file_;
};

} // namespace velctl_test
