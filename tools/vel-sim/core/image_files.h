// Keeps DIR/<ID>.bin equal to each unit's image.  A file is opened at the
// unit's first change and kept open; while it cannot be, the unit's records
// are refused.  Appended records wait in memory until
// flush, which the server runs before it sends anything, so a reader that has
// seen an acknowledgement finds its record on disk, and a batch of requests
// costs one write per unit rather than one per record.
#pragma once

#include "core/image_observer.h"
#include "core/unit.h"

#include <string>
#include <vector>

namespace vel::sim {

class ImageFiles final : public ImageObserver {
public:
    ImageFiles(std::string directory, const std::vector<UnitSpec>& units);
    ~ImageFiles();
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;

    bool appended(std::size_t unitIndex, std::span<const std::uint8_t> record) override;
    void cleared(std::size_t unitIndex) override;

    // Writes the records appended since the last flush.
    void flush();

    // Flushes, writes the files of units that never changed (empty images)
    // and closes all.
    void finish(const std::vector<Unit>& units);

private:
    int open(std::size_t unitIndex);
    void write(std::size_t unitIndex, int fd, std::span<const std::uint8_t> bytes);
    std::string pathOf(std::size_t unitIndex) const;

    std::string directory_;
    std::vector<int> files_; // descriptor, or not opened, or failed
    std::vector<std::vector<std::uint8_t>> pending_;
    std::vector<std::size_t> unitsPending_;
    std::vector<std::uint16_t> ids_;
};

} // namespace vel::sim
