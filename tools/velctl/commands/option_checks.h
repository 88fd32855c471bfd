#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exchange/clock.h"
#include "vocabulary/unit_text.h"

namespace vel::ctl {

// Limits of the command line, as --help states them.
inline constexpr double kShortestSeconds = 0.001;
inline constexpr double kLongestSeconds = 3600;
inline constexpr int kMostRetries = 1000;

// Why `text` cannot be a number of seconds from kShortestSeconds to
// kLongestSeconds (finite), or none when it can.
std::optional<std::string> SecondsProblem(std::string_view text);

// Why a unit may not be given `address`: no address, the broadcast address,
// loopback and multicast addresses.
std::optional<std::string> NewAddressProblem(const IpOctets& address);

} // namespace vel::ctl
