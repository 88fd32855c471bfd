#pragma once

#include "operations/operation_context.h"
#include "protocol/control_request.h"

namespace vel {

// Locate VEL: one request to 00 00 that every unit answers.  It changes no
// control and arms no timer; the answers are listed as they come in.
class LocateCommand {
public:
    explicit LocateCommand(OperationContext context) : context_(context) {}

    void LocateClick()
    {
        ControlChannel& channel = context_.channel();
        context_.sendRequest(WriteCommand(channel.Request, kNoTarget, channel.ControlSeq, wire::Command::Locate));
    }

private:
    OperationContext context_;
};

} // namespace vel
