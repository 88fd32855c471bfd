#pragma once

#include <cstdint>
#include <span>

#include "net/datagram_sender.h"
#include "protocol/control_request.h"

namespace vel::ctl {

// The one request counter and request buffer of a run, and where requests
// leave.  Every request, to whichever unit, takes the next number of the one
// counter, so a reply's number tells which request it answers.
class RequestChannel {
public:
    explicit RequestChannel(DatagramSender& sender) : sender_(sender) {}

    // Builds the request and sends it; returns the sequence number it carries.
    // Throws SocketError when the send is refused.
    std::uint16_t send(TargetId unit, wire::Command command, std::span<const std::uint8_t> payload = {});

private:
    DatagramSender& sender_;
    ControlSequence sequence_;
    RequestBuffer request_{};
};

} // namespace vel::ctl
