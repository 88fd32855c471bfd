#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Fields of a status reply as a unit would send it; `bytes()` lays them out
// at the reply's offsets, independently of the code under test.
struct UnitReply {
    std::uint16_t sequence = 0;
    std::uint8_t type = 0;
    std::array<std::uint8_t, 2> id{0x1A, 0x07};
    std::array<std::uint8_t, 4> ip{192, 168, 1, 20};
    std::uint16_t status = 0;
    std::uint8_t dataSequence = 0;
    std::size_t length = 19;

    std::array<std::uint8_t, 256> bytes() const
    {
        std::array<std::uint8_t, 256> b{};
        b[0] = 0x5A;
        b[1] = 0xA5;
        b[4] = static_cast<std::uint8_t>(sequence >> 8);
        b[5] = static_cast<std::uint8_t>(sequence);
        b[6] = type;
        b[10] = id[0];
        b[11] = id[1];
        for (int i = 0; i < 4; ++i)
            b[12 + i] = ip[i];
        b[16] = static_cast<std::uint8_t>(status >> 8);
        b[17] = static_cast<std::uint8_t>(status);
        b[18] = dataSequence;
        return b;
    }
};

// A reply of `type` from unit `id` with `status` to the request numbered `sequence`.
inline UnitReply ReplyOf(std::uint16_t sequence, std::uint8_t type, std::array<std::uint8_t, 2> id,
                         std::uint16_t status)
{
    UnitReply reply;
    reply.sequence = sequence;
    reply.type = type;
    reply.id = id;
    reply.status = status;
    return reply;
}
