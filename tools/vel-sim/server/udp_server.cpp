#include "server/udp_server.h"

#include "options/option_values.h"
#include "server/incoming_batch.h"
#include "server/outgoing_batch.h"
#include "server/reply_queue.h"
#include "server/traffic_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vel::sim {
namespace {

constexpr int kReceiveBufferBytes = 4 << 20; // absorbs bursts from many senders
// Requests read before the due replies are sent again, so that a flood does
// not starve them; counted in datagrams, as a read may take many at once.
constexpr std::size_t kDatagramsBeforeTimers = 4096;
// A timed sleep ends up to a few hundred microseconds late on a busy
// machine, where a unit's reply would not: the poll for a delayed reply
// ends this much early and the rest is waited out yielding the CPU.
constexpr auto kWakeEarly = std::chrono::microseconds(300);

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

sockaddr_in toSockaddr(const Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

void joinGroup(int socket, std::uint32_t group, const std::string& interfaceName)
{
    const unsigned index = ::if_nametoindex(interfaceName.c_str());
    if (index == 0)
        fail("unknown interface " + interfaceName);
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_ifindex = static_cast<int>(index);
    if (::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
        fail("cannot join " + formatEndpoint({.address = group}) + " on " + interfaceName);
    // Only the group joined here, not those other sockets joined.
    const int off = 0;
    ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
}

// Sends immediate replies in batches and queues delayed ones.
class SocketSink final : public ReplySink {
public:
    SocketSink(OutgoingBatch& batch, ReplyQueue& queue, bool verbose) : batch_(batch), queue_(queue), verbose_(verbose)
    {
    }
    // Delays count from the arrival of the request being answered.
    void setArrival(Clock::time_point at) { arrivedAt_ = at; }

    void send(const Reply& reply) override
    {
        if (reply.delay.count() <= 0) {
            batch_.add(reply);
        } else if (!queue_.push(arrivedAt_ + reply.delay, reply)) {
            queueFull(reply);
            return;
        }
        if (verbose_)
            logReply(reply, true);
    }
    void dropped(const Reply& reply) override
    {
        if (verbose_)
            logReply(reply, false);
    }

private:
    // Said at the first drop; the count is reported at the end.
    void queueFull(const Reply& reply)
    {
        if (queue_.dropped() == 1)
            std::fprintf(stderr,
                         "vel-sim: %zu delayed replies are waiting, the most there is room for: replies are "
                         "dropped until they drain\n",
                         ReplyQueue::kCapacity);
        if (verbose_) {
            Reply dropped = reply;
            dropped.faults |= fault_tag::kQueueFull;
            logReply(dropped, false);
        }
    }

    OutgoingBatch& batch_;
    ReplyQueue& queue_;
    bool verbose_;
    Clock::time_point arrivedAt_;
};

timespec until(Clock::time_point due, Clock::time_point now)
{
    const auto wait = std::max(due - now, Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
}

} // namespace

UdpServer::UdpServer(const SimOptions& options) : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (socket_ < 0)
        fail("cannot open a UDP socket");
    const int on = 1;
    if (::setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        fail("cannot ask for packet destinations");
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    // The kernel's receive time of each datagram, where delays count from.
    ::setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Requests sent together as one segmented send are read as one buffer
    // (where the kernel does not offer it, one at a time as before).
    IncomingBatch::acceptCoalesced(socket_);
    const sockaddr_in address = toSockaddr(options.bind);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail("cannot bind " + formatEndpoint(options.bind));
    if (options.multicastGroup)
        joinGroup(socket_, *options.multicastGroup, options.interfaceName);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length);
    local_ = {.address = ntohl(bound.sin_addr.s_addr), .port = ntohs(bound.sin_port)};
}

UdpServer::~UdpServer() { ::close(socket_); }

void UdpServer::run(SimCore& core, const StopSignals& stop, bool verbose)
{
    // The poll below wakes for a delayed reply within 1 ns plus a
    // thousandth of the wait, not the default 50 us late; what lateness is
    // left, the yielding wait before a due reply takes up.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    OutgoingBatch outgoing(socket_, trace_);
    ReplyQueue delayed;
    SocketSink sink(outgoing, delayed, verbose);
    IncomingBatch incoming;
    for (;;) {
        pollfd watched[] = {{socket_, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        timespec timeout{};
        const bool waiting = !delayed.empty();
        if (waiting)
            timeout = until(delayed.nextDue() - kWakeEarly, Clock::now());
        if (::ppoll(watched, 2, waiting ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
            fail("poll failed");
        if (watched[1].revents != 0) {
            if (delayed.dropped() != 0)
                std::fprintf(stderr, "vel-sim: %llu delayed replies dropped: the queue was full\n",
                             static_cast<unsigned long long>(delayed.dropped()));
            return;
        }
        if (watched[0].revents != 0) {
            for (std::size_t read = 0; read < kDatagramsBeforeTimers;) {
                const std::size_t count = incoming.receive(socket_);
                read += count;
                // In this order, so that a delay is never cut short by the
                // time between the two readings.
                const auto wallReadAt = std::chrono::system_clock::now();
                const Clock::time_point readAt = Clock::now();
                for (std::size_t i = 0; i < count; ++i) {
                    const Arrival arrival = incoming.arrival(i, readAt, wallReadAt);
                    sink.setArrival(arrival.at);
                    // A datagram longer than any request is cut short in
                    // the trace and not answered.
                    const std::span<const std::uint8_t> datagram = incoming.datagram(i, kMaxDatagram);
                    if (trace_ != nullptr)
                        trace_->record({arrival.source.address, arrival.source.port},
                                       {incoming.destination(i), local_.port}, datagram.data(), datagram.size(),
                                       incoming.length(i));
                    if (incoming.length(i) > datagram.size())
                        continue;
                    if (verbose)
                        logRequest(datagram, arrival);
                    core.handle(datagram, arrival, sink);
                }
                outgoing.flush();
                if (!incoming.full())
                    break;
            }
        }
        if (!delayed.empty() && delayed.nextDue() - Clock::now() <= kWakeEarly) {
            while (Clock::now() < delayed.nextDue())
                ::sched_yield();
        }
        const Clock::time_point now = Clock::now();
        while (const Reply* reply = delayed.popDue(now))
            outgoing.add(*reply);
        outgoing.flush();
    }
}

} // namespace vel::sim
