#pragma once

#include <cstdint>
#include <span>

#include "net/datagram_sender.h"
#include "protocol/control_request.h"

namespace vel::ctl {

// A run's first request number, from the system's random source, so that a
// host that does not see the requests cannot tell the numbers of their
// replies.  Throws Failure (Unexpected) when the source fails.
std::uint16_t RandomRequestNumber();

// The one request counter and request buffer of a run, and where requests
// leave.  Every request, to whichever unit, takes the next number of the one
// counter, starting at `first`, so a reply's number tells which request it
// answers.
class RequestChannel {
public:
    RequestChannel(DatagramSender& sender, std::uint16_t first) : sender_(sender), sequence_(first) {}

    // Builds the request and sends it; returns the sequence number it carries.
    // Throws SocketError when the sender does (velctl's own note refusals
    // instead, see SendRefusals).
    std::uint16_t send(TargetId unit, wire::Command command, std::span<const std::uint8_t> payload = {});

private:
    DatagramSender& sender_;
    ControlSequence sequence_;
    RequestBuffer request_{};
};

} // namespace vel::ctl
