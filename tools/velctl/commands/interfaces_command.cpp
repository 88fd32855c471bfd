/*
 * Lists the host's IPv4 interfaces for the output; a socket error becomes an Io failure, while an
 * empty list still counts as success.
 */
#include "commands/commands.h"
#include "net/datagram_sender.h"
#include "net/network_interfaces.h"

namespace vel::ctl {
ExitCode RunInterfaces(const Invocation&, Output& output)
{
    std::vector<NetworkInterface> interfaces;
    try {
        interfaces = ListIPv4Interfaces();
    } catch (const vel::SocketError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
    output.networkInterfaces(interfaces);
    return ExitCode::Success;
}

} // namespace vel::ctl
