// The receive thread on a real loopback socket, handing each datagram to a
// plain std::thread that stands in for the UI thread.  The hand-off keeps the
// window's contract (the receive thread waits until the datagram has been
// processed) but is built from std::mutex and std::condition_variable.  The
// window's own hand-off, Qt's blocking queued call, synchronises inside the
// Qt libraries, which are not built with ThreadSanitizer, so only this test
// lets ThreadSanitizer see the receive thread, its buffer and its counters.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "event_count.h"
#include "loopback_peer.h"
#include "net/receive_thread.h"
#include "net/udp_endpoint.h"

using namespace std::chrono_literals;

namespace {

// Runs calls one at a time on a thread of its own, like an event loop.
class UiThread {
public:
    UiThread() : thread_([this] { loop(); }) {}
    ~UiThread()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Runs `run` on the UI thread and returns once it has run.
    void runAndWait(std::function<void()> run)
    {
        Call call{std::move(run)};
        std::unique_lock lock(mutex_);
        queue_.push_back(&call);
        changed_.notify_all();
        changed_.wait(lock, [&] { return call.done; });
    }

private:
    struct Call {
        std::function<void()> run;
        bool done = false;
    };

    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            Call* call = queue_.front();
            queue_.pop_front();
            lock.unlock();
            call->run();
            lock.lock();
            call->done = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Call*> queue_;
    bool quit_ = false;
    std::thread thread_;
};

// The tool's endpoint and a peer at the units' port on `address`; the
// endpoint's first send gives it the port that the peer answers.
struct Link {
    explicit Link(const std::string& address) : peer(address), endpoint(address, 16388, 1000)
    {
        endpoint.activate();
        const std::uint8_t hello[] = {0x5A, 0xA5};
        endpoint.SendBuffer(hello, sizeof hello);
        ready = peer.bound() && peer.receive(2000).has_value();
    }
    LoopbackPeer peer;
    vel::UdpEndpoint endpoint;
    bool ready = false;
};

TEST(ReceiveHandoff, EachDatagramReachesTheUiThreadWholeAndInOrder)
{
    Link link("127.0.0.108");
    ASSERT_TRUE(link.ready);
    LoopbackPeer& peer = link.peer;
    vel::UdpEndpoint& endpoint = link.endpoint;

    UiThread ui;
    std::vector<std::vector<std::uint8_t>> seen; // the UI thread's alone
    EventCount processed;
    vel::TCRecvThread thread(
        endpoint,
        [&](const vel::TCRecvThread::Buffer& buffer, std::size_t length) {
            ui.runAndWait(
                [&] { seen.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)); });
            processed.add();
        },
        [](const std::string& message) { ADD_FAILURE() << message; });
    thread.start();

    // Sizes from 1 to 300, one datagram at a time: over 256 bytes only the
    // first 256 are handed on.
    constexpr std::size_t kDatagrams = 300;
    std::vector<std::uint8_t> datagram;
    for (std::size_t i = 0; i < kDatagrams; ++i) {
        datagram.assign(i + 1, static_cast<std::uint8_t>(i));
        peer.answer(datagram.data(), datagram.size());
        ASSERT_TRUE(processed.waitFor(i + 1, 5s)) << i;
    }
    thread.Terminate();
    thread.join();
    EXPECT_TRUE(thread.hasEnded());
    EXPECT_EQ(thread.handedOff(), kDatagrams);

    ui.runAndWait([&] {
        ASSERT_EQ(seen.size(), kDatagrams);
        for (std::size_t i = 0; i < kDatagrams; ++i)
            EXPECT_EQ(seen[i],
                      std::vector<std::uint8_t>(std::min<std::size_t>(i + 1, 256), static_cast<std::uint8_t>(i)));
    });
    EXPECT_GT(thread.longestHandoff(), 0ns);
}

TEST(ReceiveHandoff, StoppingWhileAHandoffWaitsEndsTheThreadOnceItIsProcessed)
{
    Link link("127.0.0.109");
    ASSERT_TRUE(link.ready);
    LoopbackPeer& peer = link.peer;
    vel::UdpEndpoint& endpoint = link.endpoint;
    const std::uint8_t hello[] = {0x5A, 0xA5};

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    vel::TCRecvThread thread(
        endpoint,
        [&](const vel::TCRecvThread::Buffer&, std::size_t) {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        },
        [](const std::string& message) { ADD_FAILURE() << message; });
    thread.start();
    peer.answer(hello, sizeof hello);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return entered; }));
    }
    thread.Terminate();
    EXPECT_FALSE(thread.hasEnded());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    thread.join();
    EXPECT_TRUE(thread.hasEnded());
    EXPECT_EQ(thread.handedOff(), 1u);
}

} // namespace
