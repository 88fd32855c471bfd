#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A file in memory that readers open by path, refilled for every input, so
// that fuzzing a file reader does not wait for a disk.
class ScratchFile {
public:
    ScratchFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    ~ScratchFile() { ::close(fd_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Makes the file hold exactly these bytes; returns its path.
    const std::string& fill(const std::uint8_t* data, std::size_t size)
    {
        [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, data, size, 0);
        return path_;
    }

private:
    int fd_;
    std::string path_;
};
