/*
 * Turns a choice of interface, given by name or IPv4 address, into one entry of the host's list.
 * Resolving fetches that list, tries names before addresses and, on a miss, checks whether the
 * name exists at all to pick the error message.
 */
#include "net/network_interfaces.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include "net/datagram_sender.h"

namespace vel {

std::string Ipv4Text(std::uint32_t address)
{
    in_addr native{};
    native.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &native, text, sizeof text);
    return text;
}

std::optional<NetworkInterface> FindInterface(const std::vector<NetworkInterface>& interfaces, std::string_view choice)
{
    for (const NetworkInterface& entry : interfaces) {
        // An interface with several addresses has several entries; its name gives the first.
        if (entry.name == choice)
            return entry;
    }
    in_addr address{};
    // The parser needs a terminated string, which a string_view does not promise.
    const std::string text(choice);
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    for (const NetworkInterface& entry : interfaces) {
        if (entry.address == Ipv4Text(address.s_addr))
            return entry;
    }
    return std::nullopt;
}

NetworkInterface ResolveInterface(const std::string& choice)
{
    if (auto found = FindInterface(ListIPv4Interfaces(), choice))
        return *found;
    if (HasInterfaceNamed(choice))
        throw SocketError("Interface " + choice + " has no IPv4 address");
    throw SocketError("No interface " + choice + " on this host (a name such as eth1, or one of its IPv4 addresses)");
}

} // namespace vel
