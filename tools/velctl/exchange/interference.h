#pragma once

#include <cstdint>
#include <string>

#include "net/udp_endpoint.h"
#include "protocol/status_reply.h"

namespace vel::ctl {

// Evidence on the wire that the run is not one master talking to one unit:
// a unit's run that saw it cannot be reported OK.
struct Interference {
    enum class Kind {
        SecondSource,  // another address, or disagreeing replies, answered as the unit
        AnotherMaster, // another tool sent the unit a request during the run
    };
    Kind kind;
    std::string seen; // what was seen, as the unit's result line
};

// "10.0.0.5"
std::string AddressText(const Ipv4Address& address);

// The name of a request's command, as the operator knows it: "Erase Program".
std::string CommandName(std::uint8_t command);

// "a reply of 1A07 to request 4711 came from 10.0.0.9, not from 10.0.0.5: ..."
Interference ForeignReply(const StatusReply& reply, const Ipv4Address& sender, const Ipv4Address& unit);
// "two replies of 1A07 to request 4711 disagree: ..."
Interference DisagreeingReplies(const StatusReply& first, const StatusReply& second);
// "1A07 answered request 4711 with a Capture reply, status 4000, ..."
Interference UnaskedReplyType(const StatusReply& reply);
// "ERROR - 1A07 answered the locate from 10.0.0.9 as well as from 10.0.0.5,
// during its run: ..."
Interference SecondLocateAnswer(TargetId unit, const Ipv4Address& unitAddress, const Ipv4Address& sender);
// "another tool sent Erase Program to 1A07 during the run"; to 00 00: "... to
// every unit (0000) during the run"
Interference AnotherMaster(TargetId unit, std::uint8_t command);

} // namespace vel::ctl
