#pragma once

#include <string>
#include <vector>

#include "net/network_interfaces.h"

namespace vel::ctl {

// The interfaces a run searches, by name, each once: those named (by name or
// address; a name this host lacks is kept, for opening it to report), then
// with `all` every interface that is up and carries multicast, loopback only
// when named.  Empty when none is named and `all` is off: the system chooses.
std::vector<std::string> ChooseInterfaces(const std::vector<NetworkInterface>& host,
                                          const std::vector<std::string>& named, bool all);

} // namespace vel::ctl
