#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_pair.h"
#include "net/receive_thread.h"

namespace {

// A stop request wakes the receive wait at once, however long its time-out.
TEST(ReceiveThread, TerminateEndsTheWaitAtOnce)
{
    LoopbackPair pair(600'000);
    vel::TCRecvThread thread(
        pair.endpoint, [](const vel::TCRecvThread::Buffer&, std::size_t) {},
        [](const std::string& message) { ADD_FAILURE() << message; });
    thread.start();
    pair.send({0x5A, 0xA5});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread.handedOff() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(thread.handedOff(), 1u);

    thread.Terminate();
    thread.join();
    EXPECT_TRUE(thread.hasEnded());
}

} // namespace
