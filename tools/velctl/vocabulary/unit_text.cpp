/*
 * Reads a unit's name as typed and checks replies against it. The form chosen in parsing, key or
 * IP address, decides which field of the reply is compared.
 */
#include "vocabulary/unit_text.h"

#include <algorithm>
#include <cctype>

#include "protocol/address_text.h"
#include "protocol/hex.h"

namespace vel::ctl {

std::optional<UnitRef> ParseUnitText(std::string_view text)
{
    if (text.find('.') != std::string_view::npos) {
        if (auto octets = ParseAddressText(text))
            return UnitRef(*octets);
        return std::nullopt;
    }
    // The test for empty text is needed because all_of is true for no characters. The cast keeps
    // negative char values out of isxdigit, where they are undefined.
    const bool hex = !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char ch) {
        return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
    });
    if (!hex)
        return std::nullopt;
    return UnitRef(KeyBytes(HexToInt(text)));
}

bool Names(const UnitRef& ref, const StatusReply& reply)
{
    if (const auto* id = std::get_if<TargetId>(&ref))
        return *id == reply.targetId();
    // The variant has two alternatives, so what is not an id is an address.
    return std::get<IpOctets>(ref) == reply.ipOctets();
}

} // namespace vel::ctl
