/*
 * Turns host text into an IPv4 address in network byte order, asking the system resolver, which
 * can block, only when the text is not a dotted address.
 */
#include "net/socket_system.h"
#include "net/udp_endpoint.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace vel::sockets {

std::optional<std::uint32_t> Ipv4Literal(const std::string& host)
{
    in_addr address{};
    // inet_pton wants all four parts: "10.1" gives nothing here and goes to the resolver as a
    // name.
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return address.s_addr;
    return std::nullopt;
}

std::uint32_t ResolveIPv4(const std::string& host)
{
    if (const std::optional<std::uint32_t> literal = Ipv4Literal(host))
        return *literal;
    in_addr address{};
    if (host.size() > kHostNameMax)
        throw SocketError("Cannot resolve host \"" + HostForMessage(host) + "\": longer than a host name can be");

    addrinfo hints{};
    // Keeps IPv6 results out; the cast to sockaddr_in below relies on it.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr)
        throw SocketError("Cannot resolve host \"" + host + "\": " + gai_strerror(status));
    // Copied out first, as freeaddrinfo releases the list that holds it.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address.s_addr;
}

} // namespace vel::sockets
