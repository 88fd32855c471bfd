#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "exchange/deadline_wheel.h"

namespace {

using namespace std::chrono_literals;
using vel::ctl::DeadlineWheel;
using vel::ctl::TimePoint;

const TimePoint kStart = TimePoint{} + 1000h;

// The entries in the order the wheel gives them up, each cancelled in turn.
std::vector<std::size_t> drained(DeadlineWheel& wheel)
{
    std::vector<std::size_t> order;
    while (const auto index = wheel.earliest()) {
        order.push_back(*index);
        wheel.cancel(*index);
    }
    return order;
}

TEST(DeadlineWheel, GivesUpEntriesInDeadlineOrderAcrossBucketsAndLaps)
{
    DeadlineWheel wheel(8);
    EXPECT_FALSE(wheel.earliest());
    wheel.schedule(0, kStart + 500ms);
    wheel.schedule(1, kStart + 200us); // the same millisecond as 2, later within it
    wheel.schedule(2, kStart + 100us);
    wheel.schedule(3, kStart + 20s);           // a lap ahead
    wheel.schedule(4, kStart + 20s + 16384ms); // two laps ahead, the same bucket as 3
    wheel.schedule(5, kStart - 3ms);           // before everything scheduled so far
    wheel.schedule(6, kStart + 500ms);         // as 0, set after it
    EXPECT_EQ(wheel.deadlineOf(3), kStart + 20s);
    EXPECT_EQ(drained(wheel), (std::vector<std::size_t>{5, 2, 1, 0, 6, 3, 4}));
}

TEST(DeadlineWheel, ASecondScheduleReplacesTheFirstAndACancelledEntryIsGone)
{
    DeadlineWheel wheel(4);
    wheel.schedule(0, kStart + 10ms);
    wheel.schedule(1, kStart + 20ms);
    wheel.schedule(2, kStart + 30ms);
    wheel.schedule(0, kStart + 40ms); // answered and sent again
    wheel.cancel(1);                  // finished
    wheel.cancel(3);                  // never scheduled: nothing happens
    ASSERT_EQ(wheel.earliest(), std::optional<std::size_t>(2));
    wheel.schedule(2, kStart + 5ms); // earlier than where the wheel looked last
    EXPECT_EQ(drained(wheel), (std::vector<std::size_t>{2, 0}));
}

// Deadlines a fixed time after a present that moves on, as the exchanges
// set them, around the wheel many times.
TEST(DeadlineWheel, KeepsOrderAsThePresentGoesRoundTheWheel)
{
    constexpr std::size_t kEntries = 50;
    DeadlineWheel wheel(kEntries);
    TimePoint now = kStart;
    for (std::size_t i = 0; i < kEntries; ++i)
        wheel.schedule(i, now + 500ms + i * 1ms);
    for (int step = 0; step < 5000; ++step) {
        const auto index = wheel.earliest();
        ASSERT_TRUE(index);
        now = wheel.deadlineOf(*index);
        wheel.schedule(*index, now + 500ms);
        ASSERT_EQ(wheel.earliest(), std::optional<std::size_t>((*index + 1) % kEntries));
    }
}

} // namespace
