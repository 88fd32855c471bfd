/*
 * Turns option texts into addresses, endpoints, unit specs and record errors, and makes up units
 * when none are named. The parsers share two number helpers and parseIpv4, and refuse a text by
 * returning nothing, so the caller words the message. Addresses are octets in written order inside
 * a UnitSpec but host-order integers inside an Endpoint; toHostOrder and fromHostOrder convert
 * between the two.
 */
#include "options/option_values.h"

#include "protocol/wire.h"

#include <arpa/inet.h>
#include <charconv>

namespace vel::sim {
namespace {

constexpr UnitSpec kFirstGenerated{.id = 0x1A07, .ip = {192, 168, 1, 20}, .status = 0};

// Accepts the text only if the number uses all of it: "12x" stops early and is refused, as is a
// value too large for Number, such as 65536 for a 16-bit port.
template <typename Number> std::optional<Number> parseNumber(std::string_view text, int base)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> parseHex16(std::string_view text)
{
    // from_chars does not take a 0x prefix in base 16, so it is removed first; "0x" alone leaves
    // an empty text, which parseNumber refuses.
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.size() > 4)
        return std::nullopt;
    return parseNumber<std::uint16_t>(text, 16);
}

std::uint32_t toHostOrder(const Ipv4& ip)
{
    return std::uint32_t{ip[0]} << 24 | std::uint32_t{ip[1]} << 16 | std::uint32_t{ip[2]} << 8 | ip[3];
}

Ipv4 fromHostOrder(std::uint32_t address)
{
    return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

} // namespace

std::optional<Ipv4> parseIpv4(std::string_view text)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    Ipv4 ip{};
    if (::inet_pton(AF_INET, copy.c_str(), ip.data()) != 1)
        return std::nullopt;
    return ip;
}

std::optional<std::uint32_t> parseMulticastGroup(std::string_view text)
{
    const std::optional<Ipv4> ip = parseIpv4(text);
    constexpr std::uint8_t kFirstMulticast = 224;
    constexpr std::uint8_t kLastMulticast = 239;
    if (!ip || (*ip)[0] < kFirstMulticast || (*ip)[0] > kLastMulticast)
        return std::nullopt;
    return toHostOrder(*ip);
}

std::optional<Endpoint> parseEndpoint(std::string_view text)
{
    // Without a colon there is no port and the text is refused; port 0 passes.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<Ipv4> ip = parseIpv4(text.substr(0, colon));
    const std::optional<std::uint16_t> port = parseNumber<std::uint16_t>(text.substr(colon + 1), 10);
    if (!ip || !port)
        return std::nullopt;
    return Endpoint{.address = toHostOrder(*ip), .port = *port};
}

std::string formatEndpoint(const Endpoint& endpoint)
{
    const Ipv4 ip = fromHostOrder(endpoint.address);
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, ip.data(), text, sizeof text);
    return std::string(text) + ":" + std::to_string(endpoint.port);
}

std::optional<UnitSpec> parseUnitSpec(std::string_view text)
{
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view address = text.substr(at + 1);
    // Starts at 0 for a spec without a status. A colon with nothing after it makes this empty, and
    // the spec is refused below.
    std::optional<std::uint16_t> status = 0;
    if (const std::size_t colon = address.find(':'); colon != std::string_view::npos) {
        status = parseHex16(address.substr(colon + 1));
        address = address.substr(0, colon);
    }
    const std::string_view idText = text.substr(0, at);
    // The ID takes no prefix: "0x1A" has four characters, but parsing stops at the x and fails.
    const std::optional<std::uint16_t> id = idText.size() <= 4 ? parseNumber<std::uint16_t>(idText, 16) : std::nullopt;
    const std::optional<Ipv4> ip = parseIpv4(address);
    if (!id || *id == 0 || !ip || !status)
        return std::nullopt;
    return UnitSpec{.id = *id, .ip = *ip, .status = *status};
}

std::optional<RecordError> parseRecordError(std::string_view text)
{
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint16_t> status = parseHex16(text.substr(0, at));
    const std::optional<unsigned> record = parseNumber<unsigned>(text.substr(at + 1), 10);
    // A single bit outside the record error mask refuses the whole status, and record numbers
    // count from 1.
    if (!status || *status == 0 || (*status & ~wire::status::kRecordErrorMask) != 0 || !record || *record == 0)
        return std::nullopt;
    return RecordError{.status = *status, .atRecord = *record};
}

std::vector<UnitSpec> generatedUnits(std::size_t count)
{
    std::vector<UnitSpec> units;
    units.reserve(count);
    // Adding in host order carries across octets: k = 236 gives 192.168.2.0. With the 4096 units
    // the command line allows, the last ID is 2A06, so the 16-bit cast loses nothing.
    for (std::size_t k = 0; k < count; ++k)
        units.push_back({
            .id = static_cast<std::uint16_t>(kFirstGenerated.id + k),
            .ip = fromHostOrder(toHostOrder(kFirstGenerated.ip) + static_cast<std::uint32_t>(k)),
            .status = kFirstGenerated.status,
        });
    return units;
}

} // namespace vel::sim
