// Wire facts of the VEL control protocol, kept in one place.
//
// Exchange: the tool sends a control PDU to UDP port 16388 of the configured
// address; each unit that handles it answers with a status reply to the
// sender's address and port.  There is no retransmission layer: a request that
// must be repeated is sent again with a new sequence number.
//
// Control PDU (7 + payload bytes):
//   0-1  marker 5A A5
//   2-3  target ID (00 00 = no particular unit)
//   4-5  control PDU sequence number, high byte first
//   6    command code
//   7..  payload: none, 4 address octets (set IP) or one 24-byte record
//
// Status reply (up to 256 bytes; offsets not listed are not interpreted):
//   4-5  sequence number of the request answered, high byte first
//   6    reply type = the command code answered
//   10-11 target ID of the answering unit
//   12-15 the unit's IPv4 address, octets in written order
//   16-17 status word, high byte first
//   18   data PDU sequence number
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vel::wire {

inline constexpr std::uint16_t kPort = 16388;
inline constexpr std::string_view kDefaultAddress = "230.10.10.11";

inline constexpr std::size_t kDatagramMax = 256;
inline constexpr std::size_t kRecordSize = 24;
inline constexpr std::size_t kIpPayloadSize = 4;

inline constexpr std::uint8_t kMarker0 = 0x5A;
inline constexpr std::uint8_t kMarker1 = 0xA5;

// Request offsets.
inline constexpr std::size_t kRequestMarker = 0;
inline constexpr std::size_t kRequestTargetId = 2;
inline constexpr std::size_t kRequestSequence = 4;
inline constexpr std::size_t kRequestCommand = 6;
inline constexpr std::size_t kRequestPayload = 7;
inline constexpr std::size_t kHeaderLength = kRequestPayload;
inline constexpr std::size_t kSetIpLength = kHeaderLength + kIpPayloadSize;      // 11
inline constexpr std::size_t kRecordRequestLength = kHeaderLength + kRecordSize; // 31

// Reply offsets.
inline constexpr std::size_t kReplySequence = 4;
inline constexpr std::size_t kReplyType = 6;
inline constexpr std::size_t kReplyTargetId = 10;
inline constexpr std::size_t kReplyIp = 12;
inline constexpr std::size_t kReplyStatusHigh = 16;
inline constexpr std::size_t kReplyStatusLow = 17;
inline constexpr std::size_t kReplyDataSequence = 18;
// A datagram shorter than this lacks fields the tool reads: it is no reply.
inline constexpr std::size_t kReplyFieldsLength = kReplyDataSequence + 1; // 19

// Command codes; a reply carries the code it answers as its type.
enum class Command : std::uint8_t {
    Locate = 0,
    SetIpAddress = 1,
    InvalidateProgramSpace = 2,
    Capture = 3,
    ProgramRecord = 4,
    EraseDevice = 6,
    EraseProgramMemory = 7,
    EraseDataMemory = 8,
    Reset = 9,
};

constexpr std::uint8_t code(Command c) { return static_cast<std::uint8_t>(c); }

// Status word bits.
namespace status {
inline constexpr std::uint16_t kPendingResetVector = 0x8000;
inline constexpr std::uint16_t kLoaderMode = 0x4000;
inline constexpr std::uint16_t kUserCodeInvalid = 0x2000;
inline constexpr std::uint16_t kNotInLoaderMode = 0x1000;
inline constexpr std::uint16_t kFrameLengthError = 0x0800;
inline constexpr std::uint16_t kMulticastProcessed = 0x0400;
inline constexpr std::uint16_t kFramingError = 0x0200;
inline constexpr std::uint16_t kUnsupportedRecordType = 0x0100;
inline constexpr std::uint16_t kIdConfigSkipped = 0x0080;
inline constexpr std::uint16_t kChecksumError = 0x0040;
inline constexpr std::uint16_t kOverwriteLoader = 0x0020;
inline constexpr std::uint16_t kRecordFinished = 0x0010;
inline constexpr std::uint16_t kFileFinished = 0x0008;
inline constexpr std::uint16_t kEepromUpdated = 0x0004;
inline constexpr std::uint16_t kMissingType4 = 0x0002;

// Bits of an acknowledgement that abort a programming run as a record error.
inline constexpr std::uint16_t kRecordErrorMask =
    kFrameLengthError | kFramingError | kChecksumError | kMissingType4; // 0x0A42
} // namespace status

} // namespace vel::wire
