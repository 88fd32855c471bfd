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
    : directory_(std::move(directory)), files_(units.size(), kNotOpened), pending_(units.size())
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
    std::vector<std::uint8_t>& pending = pending_[unitIndex];
    if (pending.empty())
        unitsPending_.push_back(unitIndex);
    pending.insert(pending.end(), record.begin(), record.end());
    return true;
}

void ImageFiles::cleared(std::size_t unitIndex)
{
    pending_[unitIndex].clear(); // its index may stay listed; flush skips empty buffers
    if (files_[unitIndex] == kNotOpened) {
        open(unitIndex);
        return;
    }
    if (files_[unitIndex] >= 0 && ::ftruncate(files_[unitIndex], 0) != 0)
        std::fprintf(stderr, "vel-sim: cannot empty %s: %s\n", pathOf(unitIndex).c_str(), std::strerror(errno));
}

void ImageFiles::flush()
{
    for (std::size_t index : unitsPending_) {
        std::vector<std::uint8_t>& pending = pending_[index];
        if (pending.empty())
            continue;
        write(index, files_[index], pending);
        pending.clear();
    }
    unitsPending_.clear();
}

void ImageFiles::finish(const std::vector<Unit>& units)
{
    flush();
    for (std::size_t index = 0; index < units.size(); ++index) {
        if (files_[index] == kNotOpened)
            write(index, open(index), units[index].image);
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
    return fd;
}

void ImageFiles::write(std::size_t unitIndex, int fd, std::span<const std::uint8_t> bytes)
{
    if (fd < 0 || bytes.empty())
        return;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size()))
        return;
    // The records of this batch are acknowledged already; every later one of
    // this unit is refused.
    std::fprintf(stderr, "vel-sim: cannot write %s: %s; its later records are refused\n", pathOf(unitIndex).c_str(),
                 written < 0 ? std::strerror(errno) : "short write");
    ::close(fd);
    files_[unitIndex] = kFailed;
}

std::string ImageFiles::pathOf(std::size_t unitIndex) const
{
    char name[16];
    std::snprintf(name, sizeof name, "/%04X.bin", ids_[unitIndex]);
    return directory_ + name;
}

} // namespace vel::sim
