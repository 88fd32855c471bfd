#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a fuzz input front to back, so that seeds can be written by hand;
// past the end every read gives zeros.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }

    std::uint16_t word()
    {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    // Up to `count` bytes: fewer when the input ends first.
    std::vector<std::uint8_t> bytes(std::size_t count)
    {
        const std::size_t taken = std::min(count, size_ - std::min(position_, size_));
        std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + taken);
        position_ += taken;
        return out;
    }

    std::string text(std::size_t count)
    {
        const auto raw = bytes(count);
        return {raw.begin(), raw.end()};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};
