/*
 * Builds datagrams from a table and compares the 28 header bytes produced for each, as hex text,
 * with constants. Every row goes through the same loop, which sets the length on the wire apart
 * from the bytes captured. The headers must state the first even when only part of the payload is
 * held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hex_text.h"
#include "trace/ipv4_udp_headers.h"

namespace {

using vel::test::bytesOf;
using vel::test::hexOf;

// Expected bytes from the IPv4 and UDP header layouts: 45 00, total length,
// identification, no flags, TTL 40, protocol 11, header checksum, addresses;
// ports, UDP length, checksum over the pseudo-header (0 when cut short).
TEST(Ipv4UdpHeaders, MatchTheWireLayoutWithTheirChecksums)
{
    const struct {
        const char* name;
        vel::TraceEndpoint from, to;
        std::string payload;
        std::size_t length;
        std::uint16_t identification;
        const char* expected;
    } cases[] = {
        {"locate request, odd length",
         {0x7F000001, 40000},
         {0x7F001101, 16388},
         "5AA50000000000",
         7,
         1,
         "450000230001000040116BC77F0000017F0011019C404004000FB9E3"},
        {"reply",
         {0x7F001101, 16388},
         {0x7F000001, 40000},
         "5AA50014000000010203",
         10,
         0xFFFF,
         "45000026FFFF000040116BC57F0011017F00000140049C400012B7C5"},
        {"cut short: no UDP checksum",
         {0xC0A80114, 16388},
         {0xC0A80102, 40000},
         std::string(512, '0'),
         300,
         7,
         "45000148000700004011F637C0A80114C0A8010240049C4001340000"},
    };
    for (const auto& c : cases) {
        vel::TracedDatagram datagram;
        datagram.from = c.from;
        datagram.to = c.to;
        const auto payload = bytesOf(c.payload);
        datagram.length = static_cast<std::uint16_t>(c.length);
        // The third row's 512 hex digits make 256 bytes against a length of 300, so 256 are
        // captured. Its total length is still 0x0148, which is 20 + 8 + 300, and its UDP length
        // 0x0134, which is 8 + 300.
        datagram.captured = static_cast<std::uint16_t>(std::min(payload.size(), c.length));
        std::copy_n(payload.begin(), datagram.captured, datagram.bytes.begin());
        EXPECT_EQ(hexOf(vel::Ipv4UdpHeaders(datagram, c.identification)), c.expected) << c.name;
    }
}

} // namespace
