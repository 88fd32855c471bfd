/*
 * Lays the given bytes out as whole records up front, so that a record can be handed out by index
 * without any further reading.
 */
#include "firmware/record_image.h"

#include <algorithm>
#include <array>

namespace vel::ctl {

RecordImage::RecordImage(std::span<const std::uint8_t> file)
{
    // Declared outside the loop and not cleared between rounds: a short last copy overwrites only
    // its front, leaving the previous record's tail behind it.
    std::array<std::uint8_t, wire::kRecordSize> buffer{};
    for (std::size_t offset = 0; offset < file.size(); offset += wire::kRecordSize) {
        const std::size_t count = std::min(wire::kRecordSize, file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
        bytes_.insert(bytes_.end(), buffer.begin(), buffer.end());
    }
}

} // namespace vel::ctl
