#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace vel::bench {

// A stranger on the window's port: sends datagrams of random bytes and sizes
// (up to a reply's 256) from `from` to 127.0.0.1:`port`, `perSecond` of them
// in steady millisecond slots, from a thread of its own until stopped or
// until `limit` has passed, whichever is first.
class StraySender {
public:
    StraySender(const std::string& from, std::uint16_t port, int perSecond, std::chrono::seconds limit);
    ~StraySender();
    StraySender(const StraySender&) = delete;
    StraySender& operator=(const StraySender&) = delete;

    void stop();
    std::uint64_t sent() const { return sent_; }
    // Datagrams sent per second while it ran.
    double rate() const;

private:
    void send(int perSecond, std::chrono::seconds limit);

    int fd_ = -1;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point stopped_;
    std::thread thread_;
};

} // namespace vel::bench
