/*
 * Reads a dotted address by cutting it at its dots and passing each part to StrictToInt, so each
 * octet may have its own base: "10.$1F.0x2.7" gives 10, 31, 2, 7. A part that does not parse or is
 * out of range refuses the whole address.
 */
#include "protocol/address_text.h"

#include <algorithm>
#include <cctype>

namespace vel {
namespace {

constexpr std::int64_t kLimit = 0xFFFFFFFFLL;

int digitValue(char ch, int base)
{
    int value = -1;
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
        value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
        value = ch - 'A' + 10;
    // A digit too large for the base is refused like a non-digit: 'a' has value 10, which fails in
    // base 10.
    return value < base ? value : -1;
}

bool consumePrefix(std::string_view& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Just the text is lowered, so the prefix must be passed in lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

std::optional<std::int64_t> StrictToInt(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    int base = 10;
    // At most one prefix is taken, so "$x1" fails at the 'x'. A lone "0" is too short for "0x" and
    // stays a decimal digit.
    if (consumePrefix(text, "$") || consumePrefix(text, "0x") || consumePrefix(text, "x"))
        base = 16;

    // Catches an empty part, a lone sign and a bare prefix such as "$", which would otherwise read
    // as 0.
    if (text.empty())
        return std::nullopt;

    std::int64_t value = 0;
    for (char ch : text) {
        const int digit = digitValue(ch, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so the value is at most 32 bits wide before the next
        // multiplication and cannot overflow 64 bits.
        if (value > kLimit)
            return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::array<std::uint8_t, 4>> ParseAddressText(std::string_view text)
{
    if (std::count(text.begin(), text.end(), '.') != 3)
        return std::nullopt;

    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        // The three dots counted above ensure that find succeeds for the first three parts.
        const std::size_t dot = i < 3 ? text.find('.') : text.size();
        const auto value = StrictToInt(text.substr(0, dot));
        if (!value || *value < 0 || *value > 255)
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(*value);
        if (i < 3)
            text.remove_prefix(dot + 1);
    }
    return octets;
}

} // namespace vel
