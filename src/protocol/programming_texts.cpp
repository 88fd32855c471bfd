/*
 * Turns a record error status into indented text lines by testing the word against a small table,
 * whose order is the order of the output.
 */
#include "protocol/programming_texts.h"

#include <array>
#include <utility>

#include "protocol/wire.h"

namespace vel {
namespace {

namespace bit = wire::status;

// The masks are the four bits of kRecordErrorMask. A status of 0x0A00 yields the frame length
// line, then the framing line.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 4> kReasons{{
    {bit::kFrameLengthError, "  record frame length error"},
    {bit::kFramingError, "  record framing error"},
    {bit::kChecksumError, "  record checksum error"},
    {bit::kMissingType4, "  missing Type 4 record"},
}};

} // namespace

std::vector<std::string_view> RecordErrorReasons(std::uint16_t status)
{
    std::vector<std::string_view> lines;
    for (const auto& [mask, reason] : kReasons) {
        if (status & mask)
            lines.push_back(reason);
    }
    return lines;
}

} // namespace vel
