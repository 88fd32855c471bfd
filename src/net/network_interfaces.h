#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// One IPv4 address of one of this host's network interfaces.
struct NetworkInterface {
    std::string name;    // "eth1"
    std::string address; // "192.168.1.5"
    unsigned index = 0;  // the system's interface index
    bool up = false;
    bool loopback = false;
    bool multicast = false; // the interface carries multicast
};

// This host's interfaces that have an IPv4 address, one entry per address,
// in the system's order.  Throws SocketError when the system cannot list them.
// On Windows an interface's name is the one the system shows ("Ethernet 2").
// network_interfaces_posix.cpp and network_interfaces_windows.cpp implement
// this and HasInterfaceNamed for their system.
std::vector<NetworkInterface> ListIPv4Interfaces();

// Whether this host has an interface of that name, with or without an IPv4
// address.
bool HasInterfaceNamed(const std::string& name);

// An IPv4 address, in network byte order, as dotted text.
std::string Ipv4Text(std::uint32_t address);

// The entry that `choice` names: an interface name, or else one of the IPv4
// addresses listed (in any form the address parser reads).  None when no
// entry matches.
std::optional<NetworkInterface> FindInterface(const std::vector<NetworkInterface>& interfaces, std::string_view choice);

// The same among this host's interfaces.  Throws SocketError saying why when
// there is none: no such interface, or one without an IPv4 address.
NetworkInterface ResolveInterface(const std::string& choice);

} // namespace vel
