#include "server/udp_server.h"

#include "options/option_values.h"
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
constexpr std::size_t kReceiveBatch = 256;
constexpr int kBatchesBeforeTimers = 16; // due replies are not starved by a flood
// A timed sleep ends up to a few hundred microseconds late on a busy
// machine, where a unit's reply would not: the poll for a delayed reply
// ends this much early and the rest is waited out yielding the CPU.
constexpr auto kWakeEarly = std::chrono::microseconds(300);
// A kernel receive time further back than this (or ahead of the read) comes
// from a step of the wall clock, and the read time is taken instead.
constexpr auto kLongestQueueing = std::chrono::seconds(1);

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

// Datagrams received with one recvmmsg call, with their destination address.
class IncomingBatch {
public:
    IncomingBatch()
    {
        for (std::size_t i = 0; i < kReceiveBatch; ++i) {
            vectors_[i] = {buffers_[i].data(), buffers_[i].size()};
            messages_[i].msg_hdr.msg_iov = &vectors_[i];
            messages_[i].msg_hdr.msg_iovlen = 1;
        }
    }

    // Returns how many datagrams arrived, 0 when none is waiting.
    std::size_t receive(int socket)
    {
        for (std::size_t i = 0; i < kReceiveBatch; ++i) {
            messages_[i].msg_hdr.msg_name = &sources_[i];
            messages_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            messages_[i].msg_hdr.msg_control = controls_[i].data();
            messages_[i].msg_hdr.msg_controllen = controls_[i].size();
        }
        // MSG_TRUNC: msg_len is each datagram's length on the wire, even
        // where only the buffer's worth of it was stored.
        const int count = ::recvmmsg(socket, messages_.data(), kReceiveBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }

    // Datagrams longer than the buffer are cut short; no request is that long.
    bool truncated(std::size_t i) const { return (messages_[i].msg_hdr.msg_flags & MSG_TRUNC) != 0; }

    // The bytes stored of datagram i, and its length on the wire.
    std::span<const std::uint8_t> datagram(std::size_t i) const
    {
        return {buffers_[i].data(), std::min<std::size_t>(messages_[i].msg_len, buffers_[i].size())};
    }
    std::size_t length(std::size_t i) const { return messages_[i].msg_len; }

    // Arrival at the time the kernel received the datagram, so that a reply
    // delay is not lengthened by however long the datagram waited to be
    // read; the read time (readAt, on the system clock wallReadAt) where the
    // kernel gave none.
    Arrival arrival(std::size_t i, Clock::time_point readAt, std::chrono::system_clock::time_point wallReadAt) const
    {
        Clock::time_point at = readAt;
        if (const auto received = option<timespec>(i, SOL_SOCKET, SO_TIMESTAMPNS)) {
            const auto queued = wallReadAt.time_since_epoch() - std::chrono::seconds(received->tv_sec) -
                                std::chrono::nanoseconds(received->tv_nsec);
            if (queued >= queued.zero() && queued < kLongestQueueing)
                at -= std::chrono::duration_cast<Clock::duration>(queued);
        }
        return {.source = {.address = ntohl(sources_[i].sin_addr.s_addr), .port = ntohs(sources_[i].sin_port)},
                .multicast = IN_MULTICAST(destination(i)),
                .at = at};
    }

    // The address the datagram was sent to (host byte order), 0 if unknown.
    std::uint32_t destination(std::size_t i) const
    {
        const auto info = option<in_pktinfo>(i, IPPROTO_IP, IP_PKTINFO);
        return info ? ntohl(info->ipi_addr.s_addr) : 0;
    }

private:
    // The control message of datagram i of this level and type, copied out
    // (control data need not be aligned for T).
    template <typename T> std::optional<T> option(std::size_t i, int level, int type) const
    {
        const msghdr& header = messages_[i].msg_hdr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c)) {
            if (c->cmsg_level == level && c->cmsg_type == type && c->cmsg_len >= CMSG_LEN(sizeof(T))) {
                T value;
                std::memcpy(&value, CMSG_DATA(c), sizeof value);
                return value;
            }
        }
        return std::nullopt;
    }

    std::array<mmsghdr, kReceiveBatch> messages_{};
    std::array<iovec, kReceiveBatch> vectors_{};
    std::array<sockaddr_in, kReceiveBatch> sources_{};
    std::array<std::array<std::uint8_t, kMaxDatagram>, kReceiveBatch> buffers_{};
    std::array<std::array<char, CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(timespec))>, kReceiveBatch>
        controls_{};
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
            for (int round = 0; round < kBatchesBeforeTimers; ++round) {
                const std::size_t count = incoming.receive(socket_);
                // In this order, so that a delay is never cut short by the
                // time between the two readings.
                const auto wallReadAt = std::chrono::system_clock::now();
                const Clock::time_point readAt = Clock::now();
                for (std::size_t i = 0; i < count; ++i) {
                    const Arrival arrival = incoming.arrival(i, readAt, wallReadAt);
                    sink.setArrival(arrival.at);
                    if (trace_ != nullptr)
                        trace_->record({arrival.source.address, arrival.source.port},
                                       {incoming.destination(i), local_.port}, incoming.datagram(i).data(),
                                       incoming.datagram(i).size(), incoming.length(i));
                    if (incoming.truncated(i))
                        continue;
                    if (verbose)
                        logRequest(incoming.datagram(i), arrival);
                    core.handle(incoming.datagram(i), arrival, sink);
                }
                outgoing.flush();
                if (count < kReceiveBatch)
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
