#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "net/udp_endpoint.h"

namespace vel {

// `TCRecvThread`: waits for datagrams on the endpoint and hands each one
// (1-256 bytes) to the UI thread, blocking until it has been processed, so
// replies are handled one at a time in the order of arrival.  The receive
// buffer is the thread's own and keeps its content between datagrams.
class TCRecvThread {
public:
    using Buffer = std::array<std::uint8_t, 256>;
    // Runs the reply on the UI thread and returns once it has been processed.
    using Handoff = std::function<void(const Buffer& buffer, std::size_t length)>;
    // Reports an error met while receiving or processing; the thread goes on.
    using ErrorReport = std::function<void(const std::string& message)>;

    TCRecvThread(UdpEndpoint& endpoint, Handoff handoff, ErrorReport reportError, std::function<void()> onEnded = {});
    ~TCRecvThread();
    TCRecvThread(const TCRecvThread&) = delete;
    TCRecvThread& operator=(const TCRecvThread&) = delete;

    void start();
    // The stop request: sets the stop flag and wakes the wait at once.
    void Terminate();
    bool hasEnded() const { return ended_.load(); }
    // Waits for the thread to end; call after Terminate().
    void join();

    // The datagrams handed on so far, and the longest that one hand-off
    // waited for the UI thread.  Readable from any thread.
    std::uint64_t handedOff() const { return handedOff_.load(); }
    std::chrono::nanoseconds longestHandoff() const { return std::chrono::nanoseconds(longestHandoffNs_.load()); }

private:
    void Execute();
    void handOff(std::size_t length);

    UdpEndpoint& endpoint_;
    Handoff handoff_;
    ErrorReport reportError_;
    std::function<void()> onEnded_;
    Buffer buffer_{};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> handedOff_{0};
    std::atomic<std::int64_t> longestHandoffNs_{0};
    std::thread thread_;
};

} // namespace vel
