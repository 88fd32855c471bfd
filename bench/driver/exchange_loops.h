#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/target_id.h"

namespace vel::bench {

// A stretch of request/reply traffic: how many replies came back, in how much
// wall-clock time and CPU time of this process (all its threads).
struct ExchangeResult {
    std::uint64_t exchanges = 0;
    std::uint64_t resent = 0;
    double seconds = 0;
    double cpuSeconds = 0;

    double perSecond() const { return seconds > 0 ? static_cast<double>(exchanges) / seconds : 0; }
    double cpuMicrosEach() const { return exchanges > 0 ? cpuSeconds * 1e6 / static_cast<double>(exchanges) : 0; }
};

// Stop-and-wait from one thread: send a record request, block for its reply,
// send the next.  The upper bound of a programming run on this machine.
ExchangeResult runDirect(const std::string& address, TargetId unit, std::uint64_t count);

// Stop-and-wait as the window does it: a receive thread waits for each reply
// and hands it to the sending thread, blocked until that thread has dealt
// with it (sent the next request).
ExchangeResult runHandOff(const std::string& address, TargetId unit, std::uint64_t count);

// Requests sent in bursts of 32 with one system call, replies collected the
// same way: what the simulator answers when it is never kept waiting.
ExchangeResult runBursts(const std::string& address, TargetId unit, std::uint64_t count);

// The plainest loop for many units: each round sends one record request to
// every unit with sendmmsg and collects replies with recvmmsg
// (MSG_WAITFORONE) until as many came as were sent, checking nothing; a
// second without a reply ends the round.  `rounds` rounds.
ExchangeResult runRounds(const std::string& address, const std::vector<TargetId>& units, std::uint64_t rounds);

} // namespace vel::bench
