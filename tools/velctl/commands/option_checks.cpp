#include "commands/option_checks.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "protocol/wire.h"

namespace vel::ctl {
namespace {

bool hostNameLabel(std::string_view label)
{
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(),
                       [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '-'; });
}

// Appended piece by piece: "'" + std::string(text) draws a false -Wrestrict
// warning from MinGW's GCC 12.
std::string quote(std::string_view text)
{
    std::string quoted = "'";
    quoted += text;
    quoted += '\'';
    return quoted;
}

} // namespace

std::optional<std::string> SecondsProblem(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < kShortestSeconds ||
        value > kLongestSeconds)
        return quote(text) + " is not a number of seconds from 0.001 to 3600";
    return std::nullopt;
}

std::optional<std::string> AddressProblem(std::string_view text)
{
    const std::string quoted = quote(text);
    if (text.find(':') != std::string_view::npos)
        return quoted + " holds a port: requests always go to port " + std::to_string(wire::kPort) +
               "; give the address alone";
    const bool dotted = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
        return std::isdigit(static_cast<unsigned char>(ch)) != 0 || ch == '.';
    });
    if (dotted) {
        in_addr address{};
        if (::inet_pton(AF_INET, std::string(text).c_str(), &address) != 1)
            return quoted + " is not an IPv4 address (four numbers from 0 to 255, e.g. 192.168.1.20)";
        return std::nullopt;
    }
    bool valid = !text.empty() && text.size() <= 253;
    for (std::size_t start = 0; valid && start <= text.size();) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        valid = hostNameLabel(text.substr(start, dot - start));
        start = dot + 1;
    }
    if (!valid)
        return quoted + " is neither an IPv4 address nor a host name";
    return std::nullopt;
}

std::optional<std::string> NewAddressProblem(const IpOctets& address)
{
    if (address == IpOctets{0, 0, 0, 0})
        return "0.0.0.0 is no address for a unit";
    if (address == IpOctets{255, 255, 255, 255})
        return "255.255.255.255 is the broadcast address";
    if (address[0] == 127)
        return "a 127.x.x.x address is this host's loopback, unreachable from the network";
    if (address[0] >= 224 && address[0] <= 239)
        return "a multicast address (224.0.0.0 to 239.255.255.255) cannot be a unit's address";
    return std::nullopt;
}

} // namespace vel::ctl
