#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/control_channel.h"
#include "protocol/status_reply.h"

namespace vel {

// What the dispatcher does with one received datagram.
enum class ReplyAction {
    OutOfSequence,      // log the sequence error, nothing else
    ReportOtherUnit,    // a unit other than the current target: report it only
    Locate,             // type 0
    SetIpAddress,       // type 1
    InvalidateProgram,  // type 2
    Capture,            // type 3
    ProgramAcknowledge, // type 4
    EraseDevice,        // type 6
    EraseProgramMemory, // type 7
    EraseDataMemory,    // type 8
    Reset,              // type 9
    ShowAddressOnly,    // types 5 and 10-255
};

// Judges a reply against the channel: only the number of the most recent
// header is in sequence (none is before the first header).  A reply in
// sequence makes its unit the current target while that is still 00 00.
ReplyAction DecideReply(const StatusReply& reply, ControlChannel& channel);

// The action's name as written in code, "ProgramAcknowledge", for
// diagnostic lines.
std::string_view ReplyActionName(ReplyAction action);

// "**ERROR Out of Sequence Control PDU Seq: " and the number.
std::string OutOfSequenceLine(std::uint16_t sequence);

// How an acknowledgement's status word ends or continues a programming run.
enum class AcknowledgeVerdict {
    NotInLoaderMode, // 0x1000
    RecordError,     // any of 0x0800, 0x0200, 0x0040, 0x0002
    Accepted,
};

AcknowledgeVerdict JudgeAcknowledgement(std::uint16_t status);

} // namespace vel
