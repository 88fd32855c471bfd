/*
 * Builds the 28 bytes of IPv4 and UDP header for a traced datagram from its addresses, ports and
 * lengths. The block starts zeroed, so a checksum field counts as zero while its own sum is taken.
 * Both checksums use addWords to collect a 32-bit sum and folded to reduce it.
 */
#include "trace/ipv4_udp_headers.h"

namespace vel {
namespace {

constexpr std::uint8_t kVersion4NoOptions = 0x45;
constexpr std::uint8_t kTimeToLive = 64;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::size_t kIpv4Checksum = 10;
constexpr std::size_t kUdpChecksum = kIpv4HeaderLength + 6;

// Writes the low 16 bits, high byte first, and drops the rest, which put32 relies on for its
// second half.
void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void put32(std::uint8_t* at, std::uint32_t value)
{
    put16(at, value >> 16);
    put16(at + 2, value);
}

// The one's-complement sum of 16-bit big-endian words, an odd last byte
// padded with zero, added to `sum`.
std::uint32_t addWords(std::uint32_t sum, const std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i + 1 < count; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    // Padding is right only at the very end of a sum, so in a chain of calls just the last piece
    // may have an odd length, as the payload does below.
    if (count % 2 != 0)
        sum += static_cast<std::uint32_t>(data[count - 1] << 8);
    return sum;
}

// Adds the carries back until 16 bits remain, then inverts. One pass may not do: 0x2FFFE becomes
// 0xFFFE + 2 = 0x10000, then 0 + 1 = 1, and the result is 0xFFFE.
std::uint16_t folded(std::uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

} // namespace

std::array<std::uint8_t, kIpv4UdpHeaderLength> Ipv4UdpHeaders(const TracedDatagram& datagram,
                                                              std::uint16_t identification)
{
    std::array<std::uint8_t, kIpv4UdpHeaderLength> headers{};
    std::uint8_t* ip = headers.data();
    ip[0] = kVersion4NoOptions;
    put16(ip + 2, kIpv4UdpHeaderLength + datagram.length);
    put16(ip + 4, identification);
    ip[8] = kTimeToLive;
    ip[9] = kProtocolUdp;
    put32(ip + 12, datagram.from.address);
    put32(ip + 16, datagram.to.address);
    // Must follow the other IPv4 fields, since the sum covers all 20 bytes.
    put16(ip + kIpv4Checksum, folded(addWords(0, ip, kIpv4HeaderLength)));

    std::uint8_t* udp = ip + kIpv4HeaderLength;
    const auto udpLength = static_cast<std::uint32_t>(kUdpHeaderLength + datagram.length);
    put16(udp, datagram.from.port);
    put16(udp + 2, datagram.to.port);
    put16(udp + 4, udpLength);
    // The checksum covers the whole payload, so it cannot be computed from a part of it.
    if (datagram.captured == datagram.length) {
        // Pseudo-header: addresses, protocol, UDP length; then header and data.
        std::uint32_t sum = addWords(0, ip + 12, 8) + kProtocolUdp + udpLength;
        sum = addWords(sum, udp, kUdpHeaderLength);
        const std::uint16_t checksum = folded(addWords(sum, datagram.bytes.data(), datagram.captured));
        // A computed 0 would read as "no checksum", so it is written as 0xFFFF, which is also zero
        // in one's complement.
        put16(headers.data() + kUdpChecksum, checksum == 0 ? 0xFFFF : checksum);
    }
    return headers;
}

} // namespace vel
