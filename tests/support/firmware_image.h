// Firmware files for tests and the oracle for what a unit stores of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace vel::test {

using Bytes = std::vector<std::uint8_t>;

// What a unit receives for a file: 24-byte records, where a short last read
// leaves the previous record's tail behind its new bytes.
inline Bytes recordsOf(const Bytes& file)
{
    Bytes sent;
    std::array<std::uint8_t, 24> record{};
    for (std::size_t offset = 0; offset < file.size(); offset += record.size()) {
        const std::size_t n = std::min(record.size(), file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, record.begin());
        sent.insert(sent.end(), record.begin(), record.end());
    }
    return sent;
}

// `size` bytes from a generator seeded with `seed`.
inline Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// The whole file; empty where there is none.
inline Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vel::test
