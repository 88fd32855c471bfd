// SHA-256 through Windows' own cryptography (BCrypt): the Windows build has
// no OpenSSL.
#include "firmware/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace vel::ctl {
namespace {

// The length of a SHA-256 digest, which hex() turns into 64 digits.
constexpr ULONG kDigestBytes = 32;

} // namespace

// Owns both handles. They start as null, so that when the constructor throws halfway, the
// destructor releases only what was opened.
struct Sha256::Context {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Context()
    {
        // The hash goes before the provider it was created from.
        if (hash != nullptr)
            ::BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>())
{
    // The second call needs the handle the first one fills in; || skips it when opening fails.
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&context_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(::BCryptCreateHash(context_->algorithm, &context_->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("SHA-256 is not available");
}

// Defaulted here and not in the header, because unique_ptr can only delete Context where its
// definition is known.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    // BCryptHashData takes at most 4 GiB less one byte at a time.
    constexpr std::size_t kMostAtOnce = 1u << 30;
    // Empty input makes no call and leaves the hash as it was.
    for (std::size_t done = 0; done < bytes.size(); done += kMostAtOnce) {
        const std::size_t count = std::min(kMostAtOnce, bytes.size() - done);
        ::BCryptHashData(context_->hash, const_cast<PUCHAR>(bytes.data() + done), static_cast<ULONG>(count), 0);
    }
}

std::string Sha256::hex()
{
    UCHAR digest[kDigestBytes] = {};
    ::BCryptFinishHash(context_->hash, digest, kDigestBytes, 0);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const UCHAR byte : digest) {
        // High half first, so that 0x0A becomes "0a" and keeps its leading zero.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

} // namespace vel::ctl
