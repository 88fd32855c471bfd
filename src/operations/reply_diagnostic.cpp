/*
 * Turns a reply and the action chosen for it into one diagnostic line. The 16-bit status is
 * printed high byte first, so 0x4010 reads as 4010.
 */
#include "operations/reply_diagnostic.h"

#include "protocol/hex.h"

namespace vel {

std::string ReplyDiagnostic(const StatusReply& reply, ReplyAction action)
{
    const std::uint16_t status = reply.status();
    return "reply type " + std::to_string(reply.type()) + " number " + std::to_string(reply.sequence()) +
           " from unit " + TargetKey(reply.targetId()) + " status " +
           ByteToHex(static_cast<std::uint8_t>(status >> 8)) + ByteToHex(static_cast<std::uint8_t>(status)) + ": " +
           std::string(ReplyActionName(action));
}

} // namespace vel
