/*
 * Judges an address as typed and words the refusal, with the text quoted, for the person who typed
 * it. A colon is refused first, then the characters decide which rule applies: digits and dots
 * alone must form an IPv4 address, anything else must be a host name. Nothing is looked up, so a
 * name that passes may still not resolve.
 */
#include "config/target_address.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cctype>

#include "protocol/wire.h"

namespace vel {
namespace {

bool hostNameLabel(std::string_view label)
{
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(),
                       [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '-'; });
}

} // namespace

std::optional<std::string> TargetAddressProblem(std::string_view text)
{
    // Appended piece by piece: "'" + std::string(text) draws a false
    // -Wrestrict warning from MinGW's GCC 12.
    std::string quoted = "'";
    quoted += text;
    quoted += '\'';
    if (text.find(':') != std::string_view::npos)
        return quoted + " holds a port: requests always go to port " + std::to_string(wire::kPort) +
               "; give the address alone";
    // Settled here because "192.168.1" would otherwise pass as a host name of three numeric
    // labels.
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
    // The bound includes the text's size so that a final dot yields an empty label: "a." checks
    // "a", then "" at position 2, and is refused.
    for (std::size_t start = 0; valid && start <= text.size();) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        valid = hostNameLabel(text.substr(start, dot - start));
        start = dot + 1;
    }
    if (!valid)
        return quoted + " is neither an IPv4 address nor a host name";
    return std::nullopt;
}

} // namespace vel
