#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/status_reply.h"
#include "protocol/target_id.h"

namespace vel::ctl {

using IpOctets = std::array<std::uint8_t, 4>;

// A unit named on the command line: by its key or by the IP address it
// reports.
using UnitRef = std::variant<TargetId, IpOctets>;

// A unit as named on the command line.
struct NamedUnit {
    std::string text;
    UnitRef ref;
};

// Reads UNIT.  A text with a dot is an IP address, read with the rules of the
// window's address field; any other text must be one to four hexadecimal
// digits, so "1a07" names 1A07 and "7" names 0007.  None for anything else:
// a longer key would name a unit by its last four digits only.
std::optional<UnitRef> ParseUnitText(std::string_view text);

// Whether the unit that sent `reply` is the one `ref` names.
bool Names(const UnitRef& ref, const StatusReply& reply);

} // namespace vel::ctl
