#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/target_id.h"

namespace vel {

// Two upper-case hexadecimal digits, high nibble first.
std::string ByteToHex(std::uint8_t byte);

// The permissive hex reading used to turn the target list's text into a key:
// every character counts as a digit (code - 48 below 'A', code - 55 from 'A'
// on, after upper-casing a-z), in wrapping 32-bit arithmetic.  Any text yields
// a value; callers use only its low 16 bits.  Code units above 255 count as
// '?', as a single-byte code page would render them.
std::int32_t HexToInt(std::string_view text);
std::int32_t HexToInt(std::u16string_view text);

// `TargetKey`: four upper-case hex digits, first ID byte first ("1A07").
std::string TargetKey(TargetId id);

// The two key bytes that a list text selects: bits 15-8, then 7-0.
TargetId KeyBytes(std::int32_t value);

} // namespace vel
