/*
 * Reads a firmware file through C stdio: open drops the earlier file before trying the new one, so
 * a failed open leaves none open.
 */
#include "operations/firmware_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vel {

bool FirmwareFile::open(const std::string& path)
{
    close();
    if (path.empty())
        return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        return false;
    path_ = path;
    struct stat info {};
    // A failed fstat does not fail the open; the size is then 0.
    size_ = ::fstat(fileno(file_), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return true;
}

void FirmwareFile::close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::size_t FirmwareFile::read(Record& record)
{
    const std::size_t count = std::fread(record.data(), 1, record.size(), file_);
    if (count < record.size() && std::ferror(file_)) {
        // Saved first, because building the message may itself change errno.
        const int error = errno;
        throw std::runtime_error("I/O error " + std::to_string(error) + " reading \"" + path_ +
                                 "\": " + std::strerror(error));
    }
    return count;
}

} // namespace vel
