/*
 * Checks the bytes of control requests: 5A A5, two ID bytes, two sequence bytes, the command at
 * offset 6 and the payload from offset 7. The header step takes a number from the sequence, and
 * finishing adds command and payload to a header already written. The last tests follow the
 * sequence itself through its start, reset and wrap.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "protocol/control_request.h"
#include "sent_bytes.h"

namespace {

using vel::wire::Command;

// A Locate goes to no unit in particular, so its ID bytes are 0000. The first number after a start
// is 0, not 1.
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
    // 0x0102 is 258 calls, which use up 0 to 257. The request gets 258, whose two bytes differ and
    // so reveal their order.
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
    // A marker at the command's offset: it must survive, since the header ends at byte 5.
    request[6] = 0xEE;

    EXPECT_EQ(vel::WriteHeader(request, {0x30, 0x00}, sequence), 6u);
    EXPECT_EQ(SentBytes(request, 7), "5AA530000000EE");
}

TEST(ControlRequest, WritesThePayloadAfterTheCommand)
{
    vel::ControlSequence sequence(0x0102);
    vel::RequestBuffer request{};
    const std::uint8_t address[] = {192, 168, 1, 20};

    ASSERT_EQ(vel::WriteRequest(request, {0x1A, 0x07}, sequence, Command::SetIpAddress, address), 11u);
    EXPECT_EQ(SentBytes(request, 11), "5AA51A07010201C0A80114");

    std::uint8_t record[24];
    for (std::uint8_t i = 0; i < 24; ++i)
        record[i] = i;
    // 7 + 24 = 31 bytes. The number is 0103 because the request above took 0102.
    ASSERT_EQ(vel::WriteRequest(request, {0x1A, 0x07}, sequence, Command::ProgramRecord, record), 31u);
    EXPECT_EQ(SentBytes(request, 31), "5AA51A07010304000102030405060708090A0B0C0D0E0F1011121314151617");
}

TEST(ControlRequest, FinishingAfterTheHeaderWritesCommandAndPayloadOnly)
{
    vel::ControlSequence sequence;
    vel::RequestBuffer request{};
    const std::uint8_t address[] = {10, 0, 0, 1};

    ASSERT_EQ(vel::WriteHeader(request, {0x30, 0x00}, sequence), 6u);
    // No sequence is passed here; the number was taken with the header, and finishing must not
    // change those six bytes.
    EXPECT_EQ(vel::FinishRequest(request, Command::SetIpAddress, address), 11u);
    EXPECT_EQ(SentBytes(request, 11), "5AA530000000010A000001");
}

TEST(ControlRequest, RefusesAPayloadLongerThanTheBuffer)
{
    vel::RequestBuffer request{};
    // With the 7 bytes before it this payload would need 257. The zero at offset 6 afterwards
    // shows that the length is checked before the command is written.
    const std::vector<std::uint8_t> payload(250);

    EXPECT_THROW(vel::FinishRequest(request, Command::ProgramRecord, payload), std::length_error);
    EXPECT_EQ(SentBytes(request, 7), "00000000000000");
}

TEST(ControlSequence, HasNoLastNumberBeforeTheFirstHeader)
{
    vel::ControlSequence sequence;
    // An empty optional keeps "nothing issued yet" apart from number 0, which is a real number.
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
    // Uses 0 to 65534, which leaves 65535 as the next number.
    for (int i = 0; i < 65535; ++i)
        sequence.issue();

    EXPECT_EQ(sequence.issue(), 65535);
    EXPECT_EQ(sequence.lastIssued(), 65535);
    EXPECT_EQ(sequence.next(), 0);
    EXPECT_EQ(sequence.issue(), 0);
    EXPECT_EQ(sequence.lastIssued(), 0);
}

} // namespace
