/*
 * Checks how a status reply is read from a receive buffer that is reused between datagrams. The
 * fields sit at fixed offsets and are read whatever the datagram's length; taking over a datagram
 * zeroes just the one byte after its end.
 */
#include <gtest/gtest.h>

#include "protocol/status_reply.h"

namespace {

// A receive buffer last filled by a long datagram of 0xEE bytes, with the
// fields of a reply written over it at their offsets.
vel::DatagramBuffer StaleBufferWithReply()
{
    vel::DatagramBuffer bytes;
    // Bytes not written below stay 0xEE, which makes leftovers recognizable.
    bytes.fill(0xEE);
    bytes[4] = 0x12; // sequence 0x1234
    bytes[5] = 0x34;
    bytes[6] = 0x09;  // type
    bytes[10] = 0x1A; // ID 1A 07
    bytes[11] = 0x07;
    bytes[12] = 0xC0; // 192.168.1.20
    bytes[13] = 0xA8;
    bytes[14] = 0x01;
    bytes[15] = 0x14;
    bytes[16] = 0x40; // status 0x4010
    bytes[17] = 0x10;
    bytes[18] = 0x0C; // data PDU sequence
    return bytes;
}

TEST(StatusReply, AccessorsReadTheirOffsets)
{
    // 19 bytes reach just past the last field at offset 18, so the zeroed byte 19 touches none of
    // them.
    const auto reply = vel::StatusReply::fromDatagram(StaleBufferWithReply(), 19);

    EXPECT_EQ(reply.sequence(), 0x1234);
    EXPECT_EQ(reply.type(), 0x09);
    EXPECT_EQ(reply.targetId(), (vel::TargetId{0x1A, 0x07}));
    EXPECT_EQ(reply.ipOctets(), (std::array<std::uint8_t, 4>{0xC0, 0xA8, 0x01, 0x14}));
    EXPECT_EQ(reply.ipText(), "192.168.1.20");
    EXPECT_EQ(reply.status(), 0x4010);
    EXPECT_EQ(reply.dataSequence(), 0x0C);
}

TEST(StatusReply, IpTextIsDecimalWithoutLeadingZeros)
{
    vel::DatagramBuffer bytes{};
    bytes[12] = 10;
    bytes[15] = 255;
    EXPECT_EQ(vel::StatusReply(bytes).ipText(), "10.0.0.255");
}

TEST(StatusReply, ShortDatagramZeroesTheByteAtItsLengthAndKeepsStaleBytesBeyond)
{
    // Bytes 0 to 10 were received, so byte 11 becomes 0 and ID 1A07 reads as 1A00. The address
    // from byte 12 on is left over from the earlier contents.
    const auto reply = vel::StatusReply::fromDatagram(StaleBufferWithReply(), 11);

    EXPECT_EQ(reply.bytes()[11], 0x00);
    EXPECT_EQ(reply.targetId(), (vel::TargetId{0x1A, 0x00}));
    EXPECT_EQ(reply.ipOctets(), (std::array<std::uint8_t, 4>{0xC0, 0xA8, 0x01, 0x14}));
    EXPECT_EQ(reply.bytes()[19], 0xEE);
    EXPECT_EQ(reply.bytes()[255], 0xEE);
}

TEST(StatusReply, LongestDatagramsZeroAtMostTheLastByte)
{
    const auto received = StaleBufferWithReply();

    const auto of255 = vel::StatusReply::fromDatagram(received, 255);
    EXPECT_EQ(of255.bytes()[254], 0xEE);
    EXPECT_EQ(of255.bytes()[255], 0x00);

    // 256 bytes fill the buffer, so there is no byte after the end to zero.
    EXPECT_EQ(vel::StatusReply::fromDatagram(received, 256).bytes(), received);
}

} // namespace
