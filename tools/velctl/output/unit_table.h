#pragma once

#include <string>
#include <vector>

#include "protocol/status_reply.h"

namespace vel::ctl {

// Located units as a table: ID, IP address, status word and its flag
// texts, one unit a line after a heading.
std::vector<std::string> UnitTable(const std::vector<StatusReply>& units);

// A located unit with the interface it answered on, and the other
// interfaces on which a unit of the same ID answered too.
struct InterfaceUnit {
    StatusReply reply;
    std::string interfaceName;
    std::vector<std::string> alsoOn;
};

// The same table with an INTERFACE column after IP; a unit heard on several
// interfaces has a row for each, flagged "also answered on ...".
std::vector<std::string> UnitTable(const std::vector<InterfaceUnit>& units);

} // namespace vel::ctl
