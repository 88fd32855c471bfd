#include <gtest/gtest.h>

#include "protocol/control_request.h"
#include "sent_bytes.h"

namespace {

using vel::wire::Command;

TEST(ControlRequest, LocatesAfterStartCarrySequenceZeroThenOne)
{
    vel::ControlSequence sequence;
    vel::RequestBuffer request{};

    ASSERT_EQ(vel::WriteCommand(request, vel::kNoTarget, sequence, Command::Locate), 7u);
    EXPECT_EQ(SentBytes(request, 7), "5AA50000000000");

    ASSERT_EQ(vel::WriteCommand(request, vel::kNoTarget, sequence, Command::Locate), 7u);
    EXPECT_EQ(SentBytes(request, 7), "5AA50000000100");
}

TEST(ControlRequest, WritesTargetIdAndSequenceHighByteFirst)
{
    vel::ControlSequence sequence;
    for (int i = 0; i < 0x0102; ++i)
        sequence.issue();
    vel::RequestBuffer request{};

    EXPECT_EQ(vel::WriteCommand(request, {0x1A, 0x07}, sequence, Command::Reset), 7u);
    EXPECT_EQ(SentBytes(request, 7), "5AA51A07010209");
}

TEST(ControlRequest, HeaderLeavesTheCommandOffsetToTheCaller)
{
    vel::ControlSequence sequence;
    vel::RequestBuffer request{};
    request[6] = 0xEE;

    EXPECT_EQ(vel::WriteHeader(request, {0x30, 0x00}, sequence), 6u);
    EXPECT_EQ(SentBytes(request, 7), "5AA530000000EE");
}

TEST(ControlSequence, HasNoLastNumberBeforeTheFirstHeader)
{
    vel::ControlSequence sequence;
    EXPECT_FALSE(sequence.lastIssued().has_value());

    EXPECT_EQ(sequence.issue(), 0);
    EXPECT_EQ(sequence.lastIssued(), 0);

    sequence.reset();
    EXPECT_FALSE(sequence.lastIssued().has_value());
    EXPECT_EQ(sequence.next(), 0);
}

TEST(ControlSequence, WrapsFrom65535ToZero)
{
    vel::ControlSequence sequence;
    for (int i = 0; i < 65535; ++i)
        sequence.issue();

    EXPECT_EQ(sequence.issue(), 65535);
    EXPECT_EQ(sequence.lastIssued(), 65535);
    EXPECT_EQ(sequence.next(), 0);
    EXPECT_EQ(sequence.issue(), 0);
    EXPECT_EQ(sequence.lastIssued(), 0);
}

} // namespace
