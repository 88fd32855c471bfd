#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "temporary_directory.h"

namespace vel::bench {

// Where the bench finds its programs (beside its own executable) and keeps
// its files for the length of one run: INI files naming loopback addresses
// and firmware files of random bytes.
class Workspace {
public:
    Workspace();

    // The run's directory, readable by this user only.
    const std::filesystem::path& dir() const { return dir_.path(); }

    // A program in the bench's own bin directory.
    std::string program(const std::string& name) const { return (binDir_ / name).string(); }
    bool hasProgram(const std::string& name) const;

    // An INI file whose [Net] Address is `address`.
    std::string iniFor(const std::string& address) const;
    // A file of `bytes` random bytes, the same for the same size.
    std::string firmware(std::size_t bytes) const;

private:
    std::filesystem::path binDir_;
    TemporaryDirectory dir_{"vel-bench"};
};

} // namespace vel::bench
