/*
 * Four loops send record requests to simulated units over UDP and count replies, time and CPU use
 * into an ExchangeResult. runDirect and runHandOff keep one request in flight and test each reply
 * with answersLast(), while runBursts and runRounds move batches with one system call and only
 * count datagrams. runHandOff splits receiving and sending between two threads that meet in
 * BlockingHandOff. The one-second receive time-out that LoopbackSocket sets gets all four past a
 * lost reply. The stopwatch starts once the socket and the buffers are ready, so their setup is
 * not measured.
 */
#include "exchange_loops.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_socket.h"
#include "record_requests.h"

namespace vel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Datagram = std::array<std::uint8_t, 256>;

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall-clock and CPU time from construction to finish().
class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(processCpuSeconds()) {}
    void finish(ExchangeResult& result) const
    {
        result.seconds = std::chrono::duration<double>(Clock::now() - wall_).count();
        result.cpuSeconds = processCpuSeconds() - cpu_;
    }

private:
    Clock::time_point wall_;
    double cpu_;
};

// One datagram passed from the receive thread to the sending thread, which
// the receive thread waits for, as a blocking queued call makes it wait.
class BlockingHandOff {
public:
    // Receive thread: hands over `length` bytes (0 for a time-out) and
    // returns once the other side has finished with them.
    void handOver(long length)
    {
        std::unique_lock lock(mutex_);
        length_ = length;
        full_ = true;
        taken_.notify_one();
        // Waiting gives up the mutex, which lets take() and release() in; the condition guards
        // against spurious wake-ups.
        done_.wait(lock, [this] { return !full_; });
    }
    // Sending thread: waits for the next hand-over.
    long take()
    {
        std::unique_lock lock(mutex_);
        // A hand-over made before this call is not lost, because full_ is tested before sleeping.
        // full_ stays true until release(), which keeps the receive thread from overwriting the
        // datagram while it is being read.
        taken_.wait(lock, [this] { return full_; });
        return length_;
    }
    // Sending thread: releases the receive thread.
    void release()
    {
        std::lock_guard lock(mutex_);
        full_ = false;
        done_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable taken_;
    std::condition_variable done_;
    long length_ = 0;
    bool full_ = false;
};

// Message i of a sendmmsg batch to the socket's unit, through `outVector`
// (filled in later), and of a recvmmsg batch into `incoming`.
void pair(const LoopbackSocket& socket, mmsghdr& out, iovec& outVector, mmsghdr& in, iovec& inVector,
          Datagram& incoming)
{
    // The headers keep pointers to both iovecs and to the socket's address, so none of these may
    // move while the messages are in use.
    out.msg_hdr.msg_iov = &outVector;
    out.msg_hdr.msg_iovlen = 1;
    out.msg_hdr.msg_name = const_cast<sockaddr_in*>(&socket.unit());
    out.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    inVector = {incoming.data(), incoming.size()};
    in.msg_hdr.msg_iov = &inVector;
    in.msg_hdr.msg_iovlen = 1;
}

} // namespace

ExchangeResult runDirect(const std::string& address, TargetId unit, std::uint64_t count)
{
    LoopbackSocket socket(address);
    RecordRequests requests(unit);
    Datagram reply{};
    ExchangeResult result;
    const Stopwatch stopwatch;
    while (result.exchanges < count) {
        socket.send(requests.next());
        for (;;) {
            const long length = socket.receive(reply.data(), reply.size());
            if (length < 0) {
                // After a second of silence the next request goes out and the same exchange goes
                // on: only an accepted reply raises the count. A datagram that answersLast() turns
                // down causes no new send, just another wait.
                socket.send(requests.next());
                ++result.resent;
            } else if (requests.answersLast(reply.data(), static_cast<std::size_t>(length))) {
                break;
            }
        }
        ++result.exchanges;
    }
    stopwatch.finish(result);
    return result;
}

ExchangeResult runHandOff(const std::string& address, TargetId unit, std::uint64_t count)
{
    LoopbackSocket socket(address);
    RecordRequests requests(unit);
    BlockingHandOff handOff;
    Datagram reply{};
    bool stopping = false;
    // Both threads use reply without a lock of its own: this one writes it only outside
    // handOver(), the other reads it only between take() and release().
    std::thread receiver([&] {
        while (!stopping) {
            const long length = socket.receive(reply.data(), reply.size());
            // A time-out is passed on as 0, which cannot be mistaken for a reply, since receive()
            // returns only positive lengths or -1.
            handOff.handOver(length < 0 ? 0 : length);
        }
    });

    ExchangeResult result;
    const Stopwatch stopwatch;
    // The first request starts the chain; each later one is sent in answer to a reply or a
    // time-out.
    socket.send(requests.next());
    while (result.exchanges < count) {
        const long length = handOff.take();
        if (length == 0) {
            socket.send(requests.next());
            ++result.resent;
        } else if (requests.answersLast(reply.data(), static_cast<std::size_t>(length))) {
            ++result.exchanges;
            // Nothing is sent after the last reply, so exactly `count` exchanges are made.
            if (result.exchanges < count)
                socket.send(requests.next());
        }
        if (result.exchanges == count) {
            // Set while the receive thread is still held, so it sees it.
            stopping = true;
            socket.wakeReceiver();
        }
        // The mutex taken here and in handOver() also makes the plain bool `stopping` visible to
        // the receive thread.
        handOff.release();
    }
    // Read before the join, so that the thread's ending is not timed.
    stopwatch.finish(result);
    receiver.join();
    return result;
}

ExchangeResult runBursts(const std::string& address, TargetId unit, std::uint64_t count)
{
    constexpr std::size_t kBurst = 32;
    LoopbackSocket socket(address);
    RecordRequests requests(unit);
    std::array<std::array<std::uint8_t, 31>, kBurst> outgoing{};
    std::array<Datagram, kBurst> incoming{};
    std::array<iovec, kBurst> outVectors{};
    std::array<iovec, kBurst> inVectors{};
    std::array<mmsghdr, kBurst> outMessages{};
    std::array<mmsghdr, kBurst> inMessages{};
    for (std::size_t i = 0; i < kBurst; ++i) {
        const auto request = requests.next();
        // All 32 requests must lie in memory at once for sendmmsg, so each gets a buffer of its
        // own. The copy checks no bounds: a request may have at most 31 bytes.
        std::copy(request.begin(), request.end(), outgoing[i].begin());
        outVectors[i] = {outgoing[i].data(), outgoing[i].size()};
        pair(socket, outMessages[i], outVectors[i], inMessages[i], inVectors[i], incoming[i]);
    }

    ExchangeResult result;
    const Stopwatch stopwatch;
    // Every burst sends the same 32 prepared requests. Whole bursts are sent, so a count of 100
    // ends at 128 exchanges when no reply is lost.
    while (result.exchanges < count) {
        if (::sendmmsg(socket.fd(), outMessages.data(), kBurst, 0) != static_cast<int>(kBurst))
            break;
        std::size_t answered = 0;
        while (answered < kBurst) {
            // Each call fills the buffers from the first one again, as nobody reads the contents.
            // After 20 replies there is room for 12 more, so one burst never counts above 32.
            const int received = ::recvmmsg(socket.fd(), inMessages.data(), static_cast<unsigned>(kBurst - answered),
                                            MSG_WAITFORONE, nullptr);
            if (received <= 0) {
                // Nothing is sent again here; the missing replies are only counted. With 30 of 32
                // answered, resent grows by 2 and exchanges by 30.
                result.resent += kBurst - answered;
                break;
            }
            answered += static_cast<std::size_t>(received);
        }
        result.exchanges += answered;
    }
    stopwatch.finish(result);
    return result;
}

ExchangeResult runRounds(const std::string& address, const std::vector<TargetId>& units, std::uint64_t rounds)
{
    // The most datagrams one sendmmsg or recvmmsg call takes (UIO_MAXIOV).
    constexpr std::size_t kMostAtOnce = 1024;
    LoopbackSocket socket(address);
    // Room for every unit's reply at once (beyond net.core.rmem_max for root).
    constexpr int kReceiveBufferBytes = 4 << 20;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    // Each unit has its own request sequence, at the same index as its messages and buffers.
    std::vector<RecordRequests> requests(units.begin(), units.end());
    std::vector<Datagram> incoming(units.size());
    std::vector<iovec> outVectors(units.size());
    std::vector<iovec> inVectors(units.size());
    std::vector<mmsghdr> outMessages(units.size());
    std::vector<mmsghdr> inMessages(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        pair(socket, outMessages[i], outVectors[i], inMessages[i], inVectors[i], incoming[i]);

    ExchangeResult result;
    const Stopwatch stopwatch;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto request = requests[i].next();
            outVectors[i] = {const_cast<std::uint8_t*>(request.data()), request.size()};
        }
        for (std::size_t sent = 0; sent < units.size();) {
            // 2500 units go out as 1024, 1024 and 452. The kernel may also take fewer than asked,
            // so the loop moves on by what it reports.
            const auto count = static_cast<unsigned>(std::min(units.size() - sent, kMostAtOnce));
            const int done = ::sendmmsg(socket.fd(), &outMessages[sent], count, 0);
            if (done <= 0)
                return result;
            sent += static_cast<std::size_t>(done);
        }
        std::size_t answered = 0;
        while (answered < units.size()) {
            const auto room = static_cast<unsigned>(std::min(units.size() - answered, kMostAtOnce));
            // Waits for the first datagram only and then takes what is already there, so a call
            // often returns less than `room`.
            const int received = ::recvmmsg(socket.fd(), &inMessages[answered], room, MSG_WAITFORONE, nullptr);
            if (received <= 0) {
                // The replies still missing are given up, and the next round again sends one
                // request to every unit.
                result.resent += units.size() - answered;
                break;
            }
            answered += static_cast<std::size_t>(received);
        }
        result.exchanges += answered;
    }
    stopwatch.finish(result);
    return result;
}

} // namespace vel::bench
