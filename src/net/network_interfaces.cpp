#include "net/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "net/datagram_sender.h"

namespace vel {
namespace {

std::string addressText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

std::vector<NetworkInterface> ListIPv4Interfaces()
{
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0)
        throw SocketError(std::string("Cannot list the network interfaces: ") + std::strerror(errno));
    std::vector<NetworkInterface> interfaces;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = entry->ifa_flags;
        interfaces.push_back({.name = entry->ifa_name,
                              .address = addressText(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr),
                              .index = ::if_nametoindex(entry->ifa_name),
                              .up = (flags & IFF_UP) != 0,
                              .loopback = (flags & IFF_LOOPBACK) != 0,
                              .multicast = (flags & IFF_MULTICAST) != 0});
    }
    ::freeifaddrs(first);
    return interfaces;
}

std::optional<NetworkInterface> FindInterface(const std::vector<NetworkInterface>& interfaces,
                                              std::string_view choice)
{
    for (const NetworkInterface& entry : interfaces) {
        if (entry.name == choice)
            return entry;
    }
    in_addr address{};
    const std::string text(choice);
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    for (const NetworkInterface& entry : interfaces) {
        if (entry.address == addressText(address))
            return entry;
    }
    return std::nullopt;
}

NetworkInterface ResolveInterface(const std::string& choice)
{
    if (auto found = FindInterface(ListIPv4Interfaces(), choice))
        return *found;
    if (::if_nametoindex(choice.c_str()) != 0)
        throw SocketError("Interface " + choice + " has no IPv4 address");
    throw SocketError("No interface " + choice + " on this host (a name such as eth1, or one of its IPv4 addresses)");
}

} // namespace vel
