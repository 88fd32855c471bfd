// Told of every change to a unit's image while the request that caused it is
// handled, before its reply is handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vel::sim {

class ImageObserver {
public:
    // Returns false when the record cannot be kept: the unit then refuses it.
    virtual bool appended(std::size_t unitIndex, std::span<const std::uint8_t> record) = 0;
    virtual void cleared(std::size_t unitIndex) = 0;

protected:
    ~ImageObserver() = default;
};

} // namespace vel::sim
