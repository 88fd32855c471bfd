#include <gtest/gtest.h>

#include <chrono>

#include "event_count.h"
#include "loopback_pair.h"
#include "net/receive_thread.h"

namespace {

// A stop request wakes the receive wait at once, however long its time-out.
TEST(ReceiveThread, TerminateEndsTheWaitAtOnce)
{
    LoopbackPair pair(600'000);
    EventCount handedOff;
    vel::TCRecvThread thread(
        pair.endpoint, [&](const vel::TCRecvThread::Buffer&, std::size_t) { handedOff.add(); },
        [](const std::string& message) { ADD_FAILURE() << message; });
    thread.start();
    pair.send({0x5A, 0xA5});
    ASSERT_TRUE(handedOff.waitFor(1, std::chrono::seconds(10)));

    thread.Terminate();
    thread.join();
    EXPECT_TRUE(thread.hasEnded());
    EXPECT_EQ(thread.handedOff(), 1u);
}

} // namespace
