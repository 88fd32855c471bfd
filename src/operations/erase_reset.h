#pragma once

#include "operations/command_availability.h"
#include "operations/operation_context.h"
#include "operations/programming_run.h"
#include "operations/target_selection.h"
#include "protocol/reply_decision.h"
#include "protocol/wire.h"

namespace vel {

// Erase, Erase Data, Erase Program and Reset VEL: one request each to the
// selected unit.  An erase disables the target commands and waits up to 20 s
// for the unit's answer.  An erase pressed during a programming run first
// aborts the run: the timer is the run's until then.
class EraseReset {
public:
    EraseReset(OperationContext context, CommandAvailability& availability, TargetSelection& selection,
               ProgrammingRun& run)
        : context_(context), availability_(availability), selection_(selection), run_(run)
    {
    }

    void BEraseClick() { sendErase(wire::Command::EraseDevice); }
    void BEraseEEClick() { sendErase(wire::Command::EraseDataMemory); }
    void BErasePRGClick() { sendErase(wire::Command::EraseProgramMemory); }
    void BResetVELClick();

    // The unit's answer to an erase (reply types 6, 7 and 8).
    void EraseAnswered(const StatusReply& reply, ReplyAction action);

private:
    void sendErase(wire::Command command);
    void CatchEraseError();

    OperationContext context_;
    CommandAvailability& availability_;
    TargetSelection& selection_;
    ProgrammingRun& run_;
};

} // namespace vel
