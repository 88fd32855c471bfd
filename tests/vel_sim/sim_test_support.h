// Helpers shared by the simulator's tests: hex strings and a reply recorder.
#pragma once

#include "core/reply.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vel::sim::test {

// "5A A5 00" -> bytes; blanks are ignored.
inline std::vector<std::uint8_t> bytesOf(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string hexOf(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Normalises a hand-written hex string for comparison with hexOf.
inline std::string golden(std::string_view hex)
{
    return hexOf(bytesOf(hex));
}

class Recorder final : public ReplySink {
public:
    void send(const Reply& reply) override { sent.push_back(reply); }
    void dropped(const Reply& reply) override { lost.push_back(reply); }

    std::vector<Reply> sent;
    std::vector<Reply> lost;
};

} // namespace vel::sim::test
