#include <cstdio>
#include <ostream>

#include "commands/commands.h"
#include "net/datagram_sender.h"
#include "net/network_interfaces.h"

namespace vel::ctl {
namespace {

const char* yesNo(bool value) { return value ? "yes" : "no"; }

} // namespace

ExitCode RunInterfaces(const Invocation&, Output& output)
{
    std::vector<NetworkInterface> interfaces;
    try {
        interfaces = ListIPv4Interfaces();
    } catch (const vel::SocketError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
    if (output.json()) {
        for (const NetworkInterface& entry : interfaces)
            output.networkInterface(entry);
        return ExitCode::Success;
    }
    char line[128];
    std::snprintf(line, sizeof line, "%-17s%-17s%-5s%-10s%s", "NAME", "ADDRESS", "UP", "MULTICAST", "LOOPBACK");
    output.out() << line << '\n';
    for (const NetworkInterface& entry : interfaces) {
        std::snprintf(line, sizeof line, "%-17s%-17s%-5s%-10s%s", entry.name.c_str(), entry.address.c_str(),
                      yesNo(entry.up), yesNo(entry.multicast), yesNo(entry.loopback));
        output.out() << line << '\n';
    }
    return ExitCode::Success;
}

} // namespace vel::ctl
