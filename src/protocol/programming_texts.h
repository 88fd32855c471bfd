#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vel {

// The lines a programming run writes, in the wording technicians know from
// the window; the command-line tool writes the same.
namespace programming_text {
inline constexpr std::string_view kFrom = "Programming from ";
inline constexpr std::string_view kComplete = "Programming Complete";
inline constexpr std::string_view kNotInLoaderMode = "ERROR - System not in Loader Mode";
inline constexpr std::string_view kRecordError = "ERROR - Error during Programming";
inline constexpr std::string_view kAborted = "  Programming Aborted";
inline constexpr std::string_view kCommsTimeout = "FAILED - Comms Timeout Error Programming VEL";
} // namespace programming_text

// The reasons of a record error, one line per bit set, in the order frame
// length, framing, checksum, missing Type 4.
std::vector<std::string_view> RecordErrorReasons(std::uint16_t status);

} // namespace vel
