// Parsers for the values of the simulator's command-line options.
#pragma once

#include "core/endpoint.h"
#include "core/settings.h"
#include "core/unit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::sim {

// Dotted IPv4 address, four decimal octets.
std::optional<Ipv4> parseIpv4(std::string_view text);

// A dotted address in 224.0.0.0/4, in host byte order.
std::optional<std::uint32_t> parseMulticastGroup(std::string_view text);

// ADDR:PORT, for example 127.0.0.1:16388.
std::optional<Endpoint> parseEndpoint(std::string_view text);
std::string formatEndpoint(const Endpoint& endpoint);

// ID@IP or ID@IP:STATUS, ID and STATUS in hexadecimal (1 to 4 digits, an
// optional 0x before STATUS); ID 0000 names no unit and is refused.
// Example: 1A07@192.168.1.20:4000.
std::optional<UnitSpec> parseUnitSpec(std::string_view text);

// STATUS@K, STATUS made only of record error bits, K from 1.  Example: 0x0040@3.
std::optional<RecordError> parseRecordError(std::string_view text);

// count units 1A07, 1A08, ... at 192.168.1.20, 192.168.1.21, ..., status 0000.
std::vector<UnitSpec> generatedUnits(std::size_t count);

} // namespace vel::sim
