/*
 * Renders a status word as hex digits and as flag texts, high byte first: 0x1A07 becomes 1A07.
 */
#include "output/status_text.h"

#include "protocol/hex.h"
#include "protocol/status_report.h"

namespace vel::ctl {

std::string StatusWordText(std::uint16_t status)
{
    return ByteToHex(static_cast<std::uint8_t>(status >> 8)) + ByteToHex(static_cast<std::uint8_t>(status));
}

std::vector<std::string_view> FlagTexts(std::uint16_t status)
{
    std::vector<std::string_view> flags = LogStatusFlags(status);
    // Moves only the start of each view; every text needs a character other than a space.
    for (std::string_view& flag : flags)
        flag.remove_prefix(flag.find_first_not_of(' '));
    return flags;
}

} // namespace vel::ctl
