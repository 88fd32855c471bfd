#include "core/image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vel::sim {
namespace {
constexpr int kNotOpened = -1;
constexpr int kFailed = -2; // reported once, not retried
} // namespace

ImageFiles::ImageFiles(std::string directory, const std::vector<UnitSpec>& units)
    : directory_(std::move(directory)), files_(units.size(), kNotOpened), sizes_(units.size(), 0)
{
    for (const UnitSpec& unit : units)
        ids_.push_back(unit.id);
}

ImageFiles::~ImageFiles()
{
    for (int fd : files_)
        if (fd >= 0)
            ::close(fd);
}

bool ImageFiles::appended(std::size_t unitIndex, std::span<const std::uint8_t> record)
{
    // Opened at the first record at the latest, so that a unit whose file
    // cannot be opened (an unwritable folder, no descriptors left) refuses
    // the record instead of acknowledging what is lost.
    if (files_[unitIndex] == kNotOpened)
        open(unitIndex);
    if (files_[unitIndex] < 0) {
        std::fprintf(stderr, "vel-sim: unit %04X: record not stored (no image file): answered with a record error\n",
                     ids_[unitIndex]);
        return false;
    }
    if (write(unitIndex, record))
        return true;
    std::fprintf(stderr, "vel-sim: unit %04X: record not stored (cannot write %s: %s): answered with a record error\n",
                 ids_[unitIndex], pathOf(unitIndex).c_str(), std::strerror(errno));
    return false;
}

void ImageFiles::cleared(std::size_t unitIndex)
{
    if (files_[unitIndex] == kNotOpened) {
        open(unitIndex);
        return;
    }
    if (files_[unitIndex] < 0)
        return;
    if (::ftruncate(files_[unitIndex], 0) == 0)
        sizes_[unitIndex] = 0;
    else
        std::fprintf(stderr, "vel-sim: cannot empty %s: %s\n", pathOf(unitIndex).c_str(), std::strerror(errno));
}

void ImageFiles::finish(const std::vector<Unit>& units)
{
    for (std::size_t index = 0; index < units.size(); ++index) {
        if (files_[index] == kNotOpened && open(index) >= 0 && !write(index, units[index].image))
            std::fprintf(stderr, "vel-sim: cannot write %s: %s\n", pathOf(index).c_str(), std::strerror(errno));
        if (files_[index] >= 0)
            ::close(files_[index]);
        files_[index] = kNotOpened;
    }
}

int ImageFiles::open(std::size_t unitIndex)
{
    const std::string path = pathOf(unitIndex);
    // O_APPEND keeps writes at the end after the file has been emptied.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        std::fprintf(stderr, "vel-sim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    files_[unitIndex] = fd < 0 ? kFailed : fd;
    sizes_[unitIndex] = 0;
    return fd;
}

bool ImageFiles::write(std::size_t unitIndex, std::span<const std::uint8_t> bytes)
{
    const int fd = files_[unitIndex];
    if (bytes.empty())
        return true;
    ssize_t written = 0;
    do
        written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size())) {
        sizes_[unitIndex] += written;
        return true;
    }
    const int error = written < 0 ? errno : ENOSPC; // a short write: the disk filled up
    // A part of the record would pass for stored: cut back to the records
    // written.  Where even that fails, the unit refuses every later record.
    if (written > 0 && ::ftruncate(fd, sizes_[unitIndex]) != 0) {
        std::fprintf(stderr, "vel-sim: cannot cut %s back to %lld bytes: %s; its later records are refused\n",
                     pathOf(unitIndex).c_str(), static_cast<long long>(sizes_[unitIndex]), std::strerror(errno));
        ::close(fd);
        files_[unitIndex] = kFailed;
    }
    errno = error;
    return false;
}

std::string ImageFiles::pathOf(std::size_t unitIndex) const
{
    char name[16];
    std::snprintf(name, sizeof name, "/%04X.bin", ids_[unitIndex]);
    return directory_ + name;
}

} // namespace vel::sim
