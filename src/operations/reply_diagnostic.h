#pragma once

#include <string>

#include "protocol/reply_decision.h"
#include "protocol/status_reply.h"

namespace vel {

// A dispatched reply and the decision taken on it, for the vel.operations
// diagnostics: "reply type 4 number 258 from unit 1A07 status 4010:
// ProgramAcknowledge".
std::string ReplyDiagnostic(const StatusReply& reply, ReplyAction action);

} // namespace vel
