#include "trace/local_end.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vel {
namespace {

TraceEndpoint socketName(int socket)
{
    sockaddr_in name{};
    socklen_t length = sizeof name;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&name), &length) != 0)
        return {};
    return {ntohl(name.sin_addr.s_addr), ntohs(name.sin_port)};
}

// Connecting a datagram socket sends nothing; it only asks the routing table
// which local address reaches the peer.  0.0.0.0 when none does.
std::uint32_t routedSource(std::uint32_t peer)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(peer);
    address.sin_port = htons(9); // any port: nothing is sent
    std::uint32_t source = 0;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        source = socketName(probe).address;
    ::close(probe);
    return source;
}

} // namespace

TraceEndpoint LocalEnd::toward(int socket, std::uint32_t peer)
{
    // A port of 0 means the socket had none yet; it is looked up again.
    if (peer == peer_ && local_.port != 0)
        return local_;
    local_ = socketName(socket);
    if (local_.address == INADDR_ANY)
        local_.address = routedSource(peer);
    peer_ = peer;
    return local_;
}

} // namespace vel
