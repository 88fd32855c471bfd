// Keeps DIR/<ID>.bin equal to each unit's image.  A file is opened at the
// unit's first change and kept open; each record is appended with one write
// before the core hands on its acknowledgement, so a reader that has seen the
// acknowledgement finds the record on disk.
#pragma once

#include "image_observer.h"

#include <string>
#include <vector>

namespace vel::sim {

class ImageFiles final : public ImageObserver {
public:
    ImageFiles(std::string directory, std::size_t unitCount);
    ~ImageFiles();
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;

    void appended(std::size_t unitIndex, const Unit& unit, std::span<const std::uint8_t> record) override;
    void cleared(std::size_t unitIndex, const Unit& unit) override;

    // Writes the files of units that never changed (empty images) and closes all.
    void finish(const std::vector<Unit>& units);

private:
    int open(std::size_t unitIndex, const Unit& unit);
    void write(const Unit& unit, int fd, std::span<const std::uint8_t> bytes);
    std::string pathOf(const Unit& unit) const;

    std::string directory_;
    std::vector<int> files_; // descriptor, or not opened, or failed
};

} // namespace vel::sim
