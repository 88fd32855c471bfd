// The IPv4 and UDP headers that a traced datagram carried on the wire,
// synthesised, since a program's socket never sees them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "trace/traced_datagram.h"

namespace vel {

inline constexpr std::size_t kIpv4HeaderLength = 20;
inline constexpr std::size_t kUdpHeaderLength = 8;
inline constexpr std::size_t kIpv4UdpHeaderLength = kIpv4HeaderLength + kUdpHeaderLength;

// IPv4 without options (time to live 64, no fragmentation, the given
// identification) and UDP, both with their checksums.  The UDP checksum is
// left 0 ("none", as IPv4 allows) when the datagram was not kept whole.
std::array<std::uint8_t, kIpv4UdpHeaderLength> Ipv4UdpHeaders(const TracedDatagram& datagram,
                                                              std::uint16_t identification);

} // namespace vel
