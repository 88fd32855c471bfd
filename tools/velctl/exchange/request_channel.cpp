/*
 * Draws a run's first request number from the system's random source, then builds each request in
 * the channel's one buffer and passes it to the sender.
 */
#include "exchange/request_channel.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include "vocabulary/exit_code.h"

namespace vel::ctl {

std::uint16_t RandomRequestNumber()
{
    std::uint16_t number = 0;
#ifdef _WIN32
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&number), sizeof number,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw Failure(ExitCode::Unexpected, "no random request number: BCryptGenRandom failed");
    return number;
#else
    ssize_t got = -1;
    // A signal can interrupt the call while it waits for the random pool to be ready, so that case
    // is tried again.
    do
        got = ::getrandom(&number, sizeof number, 0);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof number))
        throw Failure(ExitCode::Unexpected, std::string("no random request number: ") + std::strerror(errno));
    return number;
#endif
}

std::uint16_t RequestChannel::send(TargetId unit, wire::Command command, std::span<const std::uint8_t> payload)
{
    // The buffer is reused by the next send, so the sender has to copy or send the bytes before it
    // returns.
    sender_.SendBuffer(request_.data(), WriteRequest(request_, unit, sequence_, command, payload));
    return *sequence_.lastIssued();
}

} // namespace vel::ctl
