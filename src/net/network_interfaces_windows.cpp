// This host's interfaces on Windows: GetAdaptersAddresses lists them, each
// named as the system shows it ("Ethernet 2").
#include "net/network_interfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <functional>
#include <string>
#include <vector>

#include "net/datagram_sender.h"

namespace vel {
namespace {

std::string utf8(const wchar_t* text)
{
    // With -1 as the input length the count includes the terminating zero: "Ethernet 2" gives 11
    // and a string of 10, an empty text gives 1, and a failure gives 0.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(static_cast<std::size_t>(length - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    return result;
}

// Calls `visit` for each adapter that has the address family `family`
// (AF_UNSPEC: every adapter).  The list's size is asked for first; it may
// grow between the calls, hence the loop.
void forEachAdapter(ULONG family, const std::function<void(const IP_ADAPTER_ADDRESSES&)>& visit)
{
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Set to the overflow status so that the loop runs at least once. Each overflow leaves the
    // size needed in `size`, and the next pass grows the buffer to it.
    ULONG status = ERROR_BUFFER_OVERFLOW;
    while (status == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        status = ::GetAdaptersAddresses(family, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                        &size);
    }
    // No adapter has this family: `visit` is not called and the caller sees an empty result, not
    // an error.
    if (status == ERROR_NO_DATA)
        return;
    if (status != NO_ERROR)
        throw SocketError("Cannot list the network interfaces: error # " + std::to_string(status));
    // The adapters are linked inside `buffer`, which goes away on return, so `visit` must copy
    // what it wants to keep.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next)
        visit(*adapter);
}

} // namespace

std::vector<NetworkInterface> ListIPv4Interfaces()
{
    std::vector<NetworkInterface> interfaces;
    forEachAdapter(AF_INET, [&interfaces](const IP_ADAPTER_ADDRESSES& adapter) {
        // An adapter with two IPv4 addresses gives two entries that differ in their address alone.
        for (const IP_ADAPTER_UNICAST_ADDRESS* entry = adapter.FirstUnicastAddress; entry != nullptr;
             entry = entry->Next) {
            const sockaddr* address = entry->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET)
                continue;
            // The system's flag marks adapters without multicast, hence the test for zero.
            interfaces.push_back({.name = utf8(adapter.FriendlyName),
                                  .address = Ipv4Text(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr),
                                  .index = adapter.IfIndex,
                                  .up = adapter.OperStatus == IfOperStatusUp,
                                  .loopback = adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK,
                                  .multicast = (adapter.Flags & IP_ADAPTER_NO_MULTICAST) == 0});
        }
    });
    return interfaces;
}

bool HasInterfaceNamed(const std::string& name)
{
    bool found = false;
    // Asks for every family, so an adapter without IPv4 is found too. The walk cannot be stopped
    // early; `found ||` keeps a match and spares the remaining names their conversion.
    forEachAdapter(AF_UNSPEC,
                   [&](const IP_ADAPTER_ADDRESSES& adapter) { found = found || utf8(adapter.FriendlyName) == name; });
    return found;
}

} // namespace vel
