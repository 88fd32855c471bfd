/*
 * Checks option values and returns the reason for a refusal as text, or nothing when the value is
 * acceptable.
 */
#include "commands/option_checks.h"

#include <charconv>
#include <cmath>

namespace vel::ctl {
namespace {

// Appended piece by piece: "'" + std::string(text) draws a false -Wrestrict
// warning from MinGW's GCC 12.
std::string quote(std::string_view text)
{
    std::string quoted = "'";
    quoted += text;
    quoted += '\'';
    return quoted;
}

} // namespace

std::optional<std::string> SecondsProblem(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text, so "2s" is refused although it begins with a number.
    // Infinity and NaN do parse; NaN would also slip past both range tests, since every comparison
    // with it is false.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < kShortestSeconds ||
        value > kLongestSeconds)
        return quote(text) + " is not a number of seconds from 0.001 to 3600";
    return std::nullopt;
}

std::optional<std::string> NewAddressProblem(const IpOctets& address)
{
    if (address == IpOctets{0, 0, 0, 0})
        return "0.0.0.0 is no address for a unit";
    if (address == IpOctets{255, 255, 255, 255})
        return "255.255.255.255 is the broadcast address";
    // Loopback and multicast are told by the first octet alone, unlike the two whole addresses
    // above.
    if (address[0] == 127)
        return "a 127.x.x.x address is this host's loopback, unreachable from the network";
    if (address[0] >= 224 && address[0] <= 239)
        return "a multicast address (224.0.0.0 to 239.255.255.255) cannot be a unit's address";
    return std::nullopt;
}

} // namespace vel::ctl
