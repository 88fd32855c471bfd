#pragma once

#include <string>
#include <vector>

#include "protocol/status_reply.h"

namespace vel::ctl {

// Located units as a table: ID, IP address, status word and its flag
// texts, one unit a line after a heading.
std::vector<std::string> UnitTable(const std::vector<StatusReply>& units);

} // namespace vel::ctl
