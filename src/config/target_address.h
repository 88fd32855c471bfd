#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Why `text` cannot be where requests go: a dotted IPv4 address with four
// decimal octets, or a host name of letters, digits, '-' and '.'.  A port is
// refused: requests always go to port 16388.  None when it can.
std::optional<std::string> TargetAddressProblem(std::string_view text);

} // namespace vel
