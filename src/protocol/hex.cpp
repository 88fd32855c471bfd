/*
 * Converts between bytes, hexadecimal text and two-byte unit keys. KeyBytes undoes TargetKey's
 * byte order, so "1A07" read by HexToInt gives back the bytes 1A and 07.
 */
#include "protocol/hex.h"

namespace vel {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

template <typename CharT> std::int32_t hexToInt(std::basic_string_view<CharT> text)
{
    std::uint32_t value = 0;
    for (CharT ch : text) {
        auto code = static_cast<std::uint32_t>(ch);
        if (code > 255)
            code = '?';
        if (code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
        // The result is not limited to 0-15: 'G' counts as 16, so "1G" gives 32. A code below '0'
        // wraps around, which is well defined because the arithmetic is unsigned.
        const std::uint32_t digit = code < 'A' ? code - 48u : code - 55u;
        value = value * 16u + digit;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string ByteToHex(std::uint8_t byte) { return {kDigits[byte >> 4], kDigits[byte & 0x0F]}; }

std::int32_t HexToInt(std::string_view text) { return hexToInt(text); }
std::int32_t HexToInt(std::u16string_view text) { return hexToInt(text); }

std::string TargetKey(TargetId id) { return ByteToHex(id[0]) + ByteToHex(id[1]); }

TargetId KeyBytes(std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

} // namespace vel
