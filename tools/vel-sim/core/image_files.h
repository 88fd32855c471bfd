// Keeps DIR/<ID>.bin equal to each unit's image.  A file is opened at the
// unit's first change and kept open; while it cannot be, the unit's records
// are refused.  Each record is written before it is acknowledged, so a
// reader that has seen an acknowledgement finds its record on disk, and a
// record that cannot be written (a full disk) is refused, never
// acknowledged.  A unit has at most one record in flight, so this costs no
// more writes than gathering a batch's records would.
#pragma once

#include "core/image_observer.h"
#include "core/unit.h"

#include <sys/types.h>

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

    // Writes the files of units that never changed (empty images) and
    // closes all.
    void finish(const std::vector<Unit>& units);

private:
    int open(std::size_t unitIndex);
    // Appends `bytes`; false, with the file as it was, when they cannot all
    // be written.
    bool write(std::size_t unitIndex, std::span<const std::uint8_t> bytes);
    std::string pathOf(std::size_t unitIndex) const;

    std::string directory_;
    std::vector<int> files_;   // descriptor, or not opened, or failed
    std::vector<off_t> sizes_; // bytes in each open file
    std::vector<std::uint16_t> ids_;
};

} // namespace vel::sim
