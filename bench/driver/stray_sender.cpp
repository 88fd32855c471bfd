/*
 * Puts a steady load of random datagrams on a loopback port from a background thread and tells how
 * fast they went out. The constructor sets up the socket and starts the thread, so sending begins
 * at once; stop() raises an atomic flag and joins. sent_ is atomic and may be read meanwhile, but
 * stopped_ is a plain time point that the thread writes last, so rate() belongs after stop().
 */
#include "stray_sender.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <random>

namespace vel::bench {

StraySender::StraySender(const std::string& from, std::uint16_t port, int perSecond, std::chrono::seconds limit)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    // The port stays zero, so the system picks one; only the source address is fixed.
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
    // Set before the thread exists, because send() reads started_ for its deadline.
    started_ = stopped_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this, perSecond, limit] { send(perSecond, limit); });
}

StraySender::~StraySender()
{
    stop();
    ::close(fd_);
}

void StraySender::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

double StraySender::rate() const
{
    const double seconds = std::chrono::duration<double>(stopped_ - started_).count();
    return seconds > 0 ? static_cast<double>(sent_) / seconds : 0;
}

void StraySender::send(int perSecond, std::chrono::seconds limit)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kSlot = std::chrono::milliseconds(1);
    // The fixed seed repeats the same sizes and bytes in each run.
    std::mt19937 generator(5);
    std::array<std::uint8_t, 256> datagram{};
    const auto end = started_ + limit;
    auto next = started_;
    double owed = 0;
    while (!stop_ && Clock::now() < end) {
        // A slot that came late does not send a burst to catch up.
        owed += perSecond / 1000.0;
        // At 2500 a second each slot adds 2.5: two datagrams go out, 0.5 carries over, and the
        // next slot sends three.
        for (; owed >= 1; owed -= 1) {
            const std::size_t size = 1 + generator() % datagram.size();
            for (std::size_t b = 0; b < size; ++b)
                datagram[b] = static_cast<std::uint8_t>(generator());
            if (::sendto(fd_, datagram.data(), size, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) >= 0)
                ++sent_;
        }
        next = std::max(next + kSlot, Clock::now() - kSlot);
        std::this_thread::sleep_until(next);
    }
    stopped_ = Clock::now();
}

} // namespace vel::bench
