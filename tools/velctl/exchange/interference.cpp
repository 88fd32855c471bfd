/*
 * Words the evidence that a run was disturbed, as an Interference holding its kind and a line for
 * the operator. The functions keep no state and judge nothing: the caller has already decided that
 * what it saw counts, and passes the result on, as ReplyGate does through interfere(). The
 * second-source lines begin with "ERROR - ", while the one about another master does not.
 */
#include "exchange/interference.h"

#include <cstdio>

#include "protocol/hex.h"
#include "protocol/wire.h"

namespace vel::ctl {
namespace {

// The status is padded to four hex digits, so 0x40 reads "0040"; snprintf keeps the text within
// the buffer.
std::string replyText(const StatusReply& reply)
{
    char status[8];
    std::snprintf(status, sizeof status, "%04X", static_cast<unsigned>(reply.status()));
    return CommandName(reply.type()) + " reply, status " + status;
}

} // namespace

std::string AddressText(const Ipv4Address& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
           std::to_string(address[3]);
}

std::string CommandName(std::uint8_t command)
{
    using wire::Command;
    // The byte may match no enumerator. The switch has no default, so such a value falls through
    // to the return below and is shown as its decimal number.
    switch (static_cast<Command>(command)) {
    case Command::Locate: return "Locate";
    case Command::SetIpAddress: return "Set IP Address";
    case Command::InvalidateProgramSpace: return "Invalidate Program Space";
    case Command::Capture: return "Capture";
    case Command::ProgramRecord: return "Program";
    case Command::EraseDevice: return "Erase";
    case Command::EraseProgramMemory: return "Erase Program";
    case Command::EraseDataMemory: return "Erase Data";
    case Command::Reset: return "Reset";
    }
    return "command " + std::to_string(command);
}

// `sender` is where the reply came from and `unit` the address it should have come from. Both have
// the same type, so swapping them compiles but blames the wrong address.
Interference ForeignReply(const StatusReply& reply, const Ipv4Address& sender, const Ipv4Address& unit)
{
    return {Interference::Kind::SecondSource, "ERROR - a reply of " + TargetKey(reply.targetId()) + " to request " +
                                                  std::to_string(reply.sequence()) + " came from " +
                                                  AddressText(sender) + ", not from " + AddressText(unit) +
                                                  ": a second source answers as the unit"};
}

// The unit and request number are taken from `second`; `first` adds just its type and status. Both
// must therefore answer the same request in the name of the same unit.
Interference DisagreeingReplies(const StatusReply& first, const StatusReply& second)
{
    return {Interference::Kind::SecondSource, "ERROR - two replies of " + TargetKey(second.targetId()) +
                                                  " to request " + std::to_string(second.sequence()) + " disagree (" +
                                                  replyText(first) + ", then " + replyText(second) +
                                                  "): a second source answers as the unit"};
}

Interference UnaskedReplyType(const StatusReply& reply)
{
    return {Interference::Kind::SecondSource,
            "ERROR - " + TargetKey(reply.targetId()) + " answered request " + std::to_string(reply.sequence()) +
                " with a " + replyText(reply) +
                ", which the request does not call for: a second source answers as the unit"};
}

// The unit's own address comes before the sender's here, the reverse of ForeignReply.
Interference SecondLocateAnswer(TargetId unit, const Ipv4Address& unitAddress, const Ipv4Address& sender)
{
    return {Interference::Kind::SecondSource, "ERROR - " + TargetKey(unit) + " answered the locate from " +
                                                  AddressText(sender) + " as well as from " + AddressText(unitAddress) +
                                                  ", during its run: a second source answers as the unit"};
}

Interference AnotherMaster(TargetId unit, std::uint8_t command)
{
    // A request to 00 00 reaches all units, so the text says so instead of naming a unit with that
    // ID.
    const std::string to = unit == kNoTarget ? "every unit (0000)" : TargetKey(unit);
    return {Interference::Kind::AnotherMaster,
            "another tool sent " + CommandName(command) + " to " + to + " during the run"};
}

} // namespace vel::ctl
