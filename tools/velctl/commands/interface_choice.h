#pragma once

#include <string>
#include <vector>

#include "commands/command_line.h"
#include "net/network_interfaces.h"

namespace vel::ctl {

// The interfaces a run searches, by name, each once: those named (by name or
// address; a name this host lacks is kept, for opening it to report), then
// with `all` every interface that is up and carries multicast, loopback only
// when named.  Empty when none is named and `all` is off: the system chooses.
std::vector<std::string> ChooseInterfaces(const std::vector<NetworkInterface>& host,
                                          const std::vector<std::string>& named, bool all);

// The INI file's [Net] Interface as a list: empty when the key is missing or empty.
std::vector<std::string> ConfiguredInterface(const std::string& iniFile);

// Searching several interfaces (--all-interfaces, --interface repeated) is for
// a multicast group: a unicast address would be reached once per interface.
// Throws Failure (Usage) otherwise, and for an empty --interface.
void CheckInterfaceOptions(const CommonOptions& common);

} // namespace vel::ctl
