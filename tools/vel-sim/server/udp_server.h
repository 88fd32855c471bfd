// The thin loop around the core: one UDP socket, the replies waiting for
// their delay, and the stop signals, all in one poll.
#pragma once

#include "core/endpoint.h"
#include "core/sim_core.h"
#include "options/options.h"
#include "server/stop_signals.h"
#include "trace/packet_trace.h"

namespace vel::sim {

class UdpServer {
public:
    // Opens and binds the socket and joins the multicast group if one is
    // given; throws std::runtime_error with a one-line reason.
    explicit UdpServer(const SimOptions& options);
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // The bound address and port (the port the system chose for port 0).
    Endpoint local() const { return local_; }

    // Every datagram received and sent is also recorded in `trace`.
    void traceTo(PacketTrace* trace) { trace_ = trace; }

    // Answers requests until SIGINT or SIGTERM; replies still waiting are
    // dropped.
    void run(SimCore& core, const StopSignals& stop, bool verbose);

private:
    int socket_;
    Endpoint local_;
    PacketTrace* trace_ = nullptr;
};

} // namespace vel::sim
