#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vel {

// Strict integer reading of one part of an address: optional leading blanks
// (the blank character only), an optional sign, then decimal digits or a
// "$", "x" or "0x" prefix (either case) and hexadecimal digits.  The whole
// text must be consumed; leading zeros are decimal.  Values beyond 32 bits
// are refused rather than wrapped.
std::optional<std::int64_t> StrictToInt(std::string_view text);

// The four octets of an address text with exactly three dots, each part read
// with StrictToInt and within 0-255; the fourth part is everything after the
// third dot.  Anything else is refused.
std::optional<std::array<std::uint8_t, 4>> ParseAddressText(std::string_view text);

} // namespace vel
