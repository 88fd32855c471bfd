#pragma once

#include <string>
#include <vector>

#include "commands/command_line.h"

namespace vel::ctl {

// The INI file's [Net] Interface as a list: empty when the key is missing or empty.
std::vector<std::string> ConfiguredInterface(const std::string& iniFile);

// Searching several interfaces (--all-interfaces, --interface repeated) is for
// a multicast group: a unicast address would be reached once per interface.
// Throws Failure (Usage) otherwise, and for an empty --interface.
void CheckInterfaceOptions(const CommonOptions& common);

} // namespace vel::ctl
