#include "server/reply_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vel::sim {
namespace {

using namespace std::chrono_literals;

// A reply told apart by its destination port.
Reply tagged(std::uint16_t tag)
{
    Reply reply;
    reply.to.port = tag;
    reply.size = 2;
    reply.bytes[0] = static_cast<std::uint8_t>(tag >> 8);
    reply.bytes[1] = static_cast<std::uint8_t>(tag);
    return reply;
}

// Tags of the replies due at `now`, in the order they leave.
std::vector<std::uint16_t> popAll(ReplyQueue& queue, Clock::time_point now)
{
    std::vector<std::uint16_t> tags;
    while (const Reply* reply = queue.popDue(now)) {
        EXPECT_EQ(reply->size, 2u);
        EXPECT_EQ(reply->bytes[1], static_cast<std::uint8_t>(reply->to.port));
        tags.push_back(reply->to.port);
    }
    return tags;
}

TEST(ReplyQueue, RepliesLeaveByDueTimeAndInQueueOrderAtEqualTimes)
{
    const Clock::time_point start;
    ReplyQueue queue;
    // Mostly in order, as one delay from arrivals in order gives; a shorter
    // delay in between comes due before replies queued ahead of it.
    const struct {
        Clock::duration due;
        std::uint16_t tag;
    } pushed[] = {{10us, 1}, {20us, 2}, {5us, 3}, {20us, 4}, {15us, 5}, {5us, 6}, {30us, 7}, {20us, 8}};
    for (const auto& p : pushed)
        ASSERT_TRUE(queue.push(start + p.due, tagged(p.tag)));

    EXPECT_EQ(queue.nextDue(), start + 5us);
    EXPECT_EQ(popAll(queue, start + 4us), std::vector<std::uint16_t>{});
    EXPECT_EQ(popAll(queue, start + 15us), (std::vector<std::uint16_t>{3, 6, 1, 5}));
    EXPECT_EQ(popAll(queue, start + 30us), (std::vector<std::uint16_t>{2, 4, 8, 7}));
    EXPECT_TRUE(queue.empty());
}

// Pushes and pops interleaved, the waiting replies wrapping round their
// storage and outgrowing it: none is lost, reordered or overwritten.
TEST(ReplyQueue, KeepsOrderWhileRepliesComeAndGo)
{
    const Clock::time_point start;
    ReplyQueue queue;
    std::vector<std::uint16_t> left;
    std::uint16_t tag = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 50 + 40 * round; ++i, ++tag)
            ASSERT_TRUE(queue.push(start + std::chrono::microseconds(tag), tagged(tag)));
        const auto due = popAll(queue, start + std::chrono::microseconds(tag - 30));
        left.insert(left.end(), due.begin(), due.end());
    }
    const auto rest = popAll(queue, start + std::chrono::microseconds(tag));
    left.insert(left.end(), rest.begin(), rest.end());

    ASSERT_EQ(left.size(), tag);
    for (std::uint16_t i = 0; i < tag; ++i)
        ASSERT_EQ(left[i], i);
}

} // namespace
} // namespace vel::sim
