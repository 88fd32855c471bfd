#pragma once

#include <array>
#include <cstdint>

namespace vel {

// Two ID bytes, in the order in which they stand in the unit's replies.
using TargetId = std::array<std::uint8_t, 2>;

// Names no particular unit: used for locating, and for capturing while no
// unit is selected.
inline constexpr TargetId kNoTarget{0, 0};

} // namespace vel
