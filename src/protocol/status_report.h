#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/status_reply.h"

namespace vel {

// One line per set status bit, in the report's fixed order: 0x0400 first,
// then 0x8000 down to 0x0002.  Bit 0x0001 has no line.
std::vector<std::string_view> LogStatusFlags(std::uint16_t status);

// The report block written for a reply: ID, address, status and its flag
// lines, the control and data PDU sequence numbers, and the closing rule.
std::vector<std::string> StatusReportLines(const StatusReply& reply);

} // namespace vel
