// This host's interfaces on POSIX systems: getifaddrs lists them.
#include "net/network_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "net/datagram_sender.h"

namespace vel {

std::vector<NetworkInterface> ListIPv4Interfaces()
{
    ifaddrs* first = nullptr;
    // On failure there is no list to free.
    if (::getifaddrs(&first) != 0)
        throw SocketError(std::string("Cannot list the network interfaces: ") + std::strerror(errno));
    std::vector<NetworkInterface> interfaces;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs gives one entry per address and family, and a null address for an interface
        // that has none, so the pointer is tested before the family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = entry->ifa_flags;
        // Name and address are copied into strings, so the entries outlive the list freed below.
        interfaces.push_back(
            {.name = entry->ifa_name,
             .address = Ipv4Text(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr),
             .index = ::if_nametoindex(entry->ifa_name),
             .up = (flags & IFF_UP) != 0,
             .loopback = (flags & IFF_LOOPBACK) != 0,
             .multicast = (flags & IFF_MULTICAST) != 0});
    }
    ::freeifaddrs(first);
    return interfaces;
}

// Index 0 belongs to no interface, so it means the name is unknown; the lookup does not depend on
// addresses.
bool HasInterfaceNamed(const std::string& name) { return ::if_nametoindex(name.c_str()) != 0; }

} // namespace vel
