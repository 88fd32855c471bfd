/*
 * Sorts a status reply into one action and judges a programming acknowledgement by its status
 * word. DecideReply filters in stages, by sequence number, then by unit, then by reply type, and
 * may set the channel's current target on the way. The remaining functions depend on their
 * arguments alone.
 */
#include "protocol/reply_decision.h"

namespace vel {

ReplyAction DecideReply(const StatusReply& reply, ControlChannel& channel)
{
    const auto expected = channel.ControlSeq.lastIssued();
    // With no number issued yet there is nothing to compare, so the reply is out of sequence.
    // Returning here also keeps a stale reply from choosing the current target.
    if (!expected || reply.sequence() != *expected)
        return ReplyAction::OutOfSequence;

    const TargetId id = reply.targetId();
    // Adopting comes before comparing, so the unit just adopted passes the test below. With 00 00
    // current, a reply from 12 34 makes that the target; a later one from 12 35 is then reported
    // as another unit.
    if (channel.CurrentTarget == kNoTarget)
        channel.CurrentTarget = id;
    if (id != channel.CurrentTarget)
        return ReplyAction::ReportOtherUnit;

    using wire::Command;
    // The type byte can hold values without an enumerator, such as 5 or 200; they match no case
    // and leave the switch.
    switch (static_cast<Command>(reply.type())) {
    case Command::Locate: return ReplyAction::Locate;
    case Command::SetIpAddress: return ReplyAction::SetIpAddress;
    case Command::InvalidateProgramSpace: return ReplyAction::InvalidateProgram;
    case Command::Capture: return ReplyAction::Capture;
    case Command::ProgramRecord: return ReplyAction::ProgramAcknowledge;
    case Command::EraseDevice: return ReplyAction::EraseDevice;
    case Command::EraseProgramMemory: return ReplyAction::EraseProgramMemory;
    case Command::EraseDataMemory: return ReplyAction::EraseDataMemory;
    case Command::Reset: return ReplyAction::Reset;
    }
    return ReplyAction::ShowAddressOnly;
}

std::string_view ReplyActionName(ReplyAction action)
{
    switch (action) {
    case ReplyAction::OutOfSequence: return "OutOfSequence";
    case ReplyAction::ReportOtherUnit: return "ReportOtherUnit";
    case ReplyAction::Locate: return "Locate";
    case ReplyAction::SetIpAddress: return "SetIpAddress";
    case ReplyAction::InvalidateProgram: return "InvalidateProgram";
    case ReplyAction::Capture: return "Capture";
    case ReplyAction::ProgramAcknowledge: return "ProgramAcknowledge";
    case ReplyAction::EraseDevice: return "EraseDevice";
    case ReplyAction::EraseProgramMemory: return "EraseProgramMemory";
    case ReplyAction::EraseDataMemory: return "EraseDataMemory";
    case ReplyAction::Reset: return "Reset";
    case ReplyAction::ShowAddressOnly: return "ShowAddressOnly";
    }
    return "unknown";
}

std::string OutOfSequenceLine(std::uint16_t sequence)
{
    return "**ERROR Out of Sequence Control PDU Seq: " + std::to_string(sequence);
}

AcknowledgeVerdict JudgeAcknowledgement(std::uint16_t status)
{
    // Tested first, so 0x1800, which also carries the frame length bit, gives NotInLoaderMode and
    // not RecordError.
    if (status & wire::status::kNotInLoaderMode)
        return AcknowledgeVerdict::NotInLoaderMode;
    if (status & wire::status::kRecordErrorMask)
        return AcknowledgeVerdict::RecordError;
    return AcknowledgeVerdict::Accepted;
}

} // namespace vel
