/*
 * Mirrors each unit's image to disk through one slot per unit index in files_. A slot starts as
 * not opened and becomes a descriptor or a failure mark at the unit's first append or erase. After
 * that, records go to the end of the open file and an erase cuts it to nothing. finish() creates
 * the files still absent and closes all; disk errors go to stderr and are not returned to the
 * caller.
 */
#include "image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vel::sim {

namespace {
// Both marks are negative, so a test for fd >= 0 leaves them out together.
constexpr int kNotOpened = -1;
constexpr int kFailed = -2; // reported once, not retried
} // namespace

ImageFiles::ImageFiles(std::string directory, std::size_t unitCount)
    : directory_(std::move(directory)), files_(unitCount, kNotOpened)
{
}

ImageFiles::~ImageFiles()
{
    for (int fd : files_)
        if (fd >= 0)
            ::close(fd);
}

void ImageFiles::appended(std::size_t unitIndex, const Unit& unit, std::span<const std::uint8_t> record)
{
    if (files_[unitIndex] == kNotOpened)
        // A unit's image starts empty, so at its first change the file gets
        // the whole image, which is this record alone.
        open(unitIndex, unit);
    write(unit, files_[unitIndex], record);
}

void ImageFiles::cleared(std::size_t unitIndex, const Unit& unit)
{
    // An erase as the first change needs no ftruncate, since open() itself creates or empties the
    // file.
    if (files_[unitIndex] == kNotOpened) {
        open(unitIndex, unit);
        return;
    }
    if (files_[unitIndex] >= 0 && ::ftruncate(files_[unitIndex], 0) != 0)
        std::fprintf(stderr, "vel-sim: cannot empty %s: %s\n", pathOf(unit).c_str(), std::strerror(errno));
}

void ImageFiles::finish(const std::vector<Unit>& units)
{
    for (std::size_t index = 0; index < units.size(); ++index) {
        if (files_[index] == kNotOpened)
            write(units[index], open(index, units[index]), units[index].image);
        if (files_[index] >= 0)
            ::close(files_[index]);
        // Resets the slot so that the destructor does not close the same descriptor a second time.
        files_[index] = kNotOpened;
    }
}

int ImageFiles::open(std::size_t unitIndex, const Unit& unit)
{
    const std::string path = pathOf(unit);
    // O_APPEND keeps writes at the end after the file has been emptied.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        std::fprintf(stderr, "vel-sim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    files_[unitIndex] = fd < 0 ? kFailed : fd;
    return fd;
}

void ImageFiles::write(const Unit& unit, int fd, std::span<const std::uint8_t> bytes)
{
    // A failed open ends here as -1 or kFailed, so only open() reports it and later records are
    // passed over silently.
    if (fd < 0 || bytes.empty())
        return;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size()))
        std::fprintf(stderr, "vel-sim: cannot write %s: %s\n", pathOf(unit).c_str(),
                     written < 0 ? std::strerror(errno) : "short write");
}

std::string ImageFiles::pathOf(const Unit& unit) const
{
    char name[16];
    // ID 0x1A07 gives "/1A07.bin", nine characters and a terminator, which fits the buffer.
    std::snprintf(name, sizeof name, "/%04X.bin", unit.id);
    return directory_ + name;
}

} // namespace vel::sim
