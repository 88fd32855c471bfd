#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vel::ctl {

// A SHA-256 hash computed piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    // The hash of everything given, as 64 lower-case hex digits.  Ends the hash.
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace vel::ctl
