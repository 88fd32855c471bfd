// The local end of a socket's datagrams to or from one peer, as a trace
// names it: the socket's own address, or for a socket bound to no particular
// address the one the routing table chooses for the peer; and its port.
#pragma once

#include <cstdint>

#include "trace/traced_datagram.h"

namespace vel {

// Remembers the answer for the last peer (a few system calls each time the
// peer changes).  For one thread.
class LocalEnd {
public:
    TraceEndpoint toward(int socket, std::uint32_t peer);

private:
    std::uint32_t peer_ = 0;
    TraceEndpoint local_;
};

} // namespace vel
