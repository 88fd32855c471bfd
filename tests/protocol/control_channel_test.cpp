/*
 * Checks how a control channel starts a request to a unit picked by its index in the target list.
 * A valid index writes the header, takes a sequence number and makes the unit current; index -1
 * must leave all of that alone.
 */
#include <gtest/gtest.h>

#include "protocol/control_channel.h"
#include "reply_builder.h"
#include "sent_bytes.h"

namespace {

class ControlChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Added in descending order, so index 1 is 1000 only if the list keeps the order of
        // arrival.
        for (vel::TargetId id : {vel::TargetId{0x30, 0x00}, vel::TargetId{0x10, 0x00}}) {
            UnitReply reply;
            reply.id = id;
            channel.Targets.AddTarget(vel::StatusReply(reply.bytes()));
        }
    }

    vel::ControlChannel channel;
};

TEST_F(ControlChannelTest, HeaderWithoutSelectedUnitWritesAndChangesNothing)
{
    // With number 0 already used and a current target set, a number wrongly taken or a target
    // wrongly cleared would show.
    channel.ControlSeq.issue();
    channel.CurrentTarget = {0x30, 0x00};

    EXPECT_EQ(channel.BuildHeader(-1), 0u);

    EXPECT_EQ(channel.ControlSeq.next(), 1);
    EXPECT_EQ(channel.ControlSeq.lastIssued(), 0);
    EXPECT_EQ(channel.CurrentTarget, (vel::TargetId{0x30, 0x00}));
    EXPECT_EQ(SentBytes(channel.Request, 7), "00000000000000");
}

TEST_F(ControlChannelTest, HeaderAddressesTheUnitAtTheIndexAndMakesItCurrent)
{
    channel.ControlSeq.issue();

    EXPECT_EQ(channel.BuildHeader(1), 6u);

    EXPECT_EQ(SentBytes(channel.Request, 6), "5AA510000001");
    EXPECT_EQ(channel.CurrentTarget, (vel::TargetId{0x10, 0x00}));
    EXPECT_EQ(channel.ControlSeq.lastIssued(), 1);
}

} // namespace
