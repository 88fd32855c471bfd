#pragma once

#include "operations/command_availability.h"
#include "operations/operation_context.h"
#include "protocol/status_reply.h"

namespace vel {

// The target list's rules: which unit the commands follow, and how a unit's
// status report enters the list and the target table.
class TargetSelection {
public:
    TargetSelection(OperationContext context, CommandAvailability& availability)
        : context_(context), availability_(availability)
    {
    }

    // The operator changed the list: the commands follow the unit its text
    // names, or are disabled when it names none.
    void CVELselectChange();

    // Lists the reporting unit (or updates its record), makes its key the
    // list's text and logs the report.  With no entry selected the first one
    // is selected and applied before that.
    void ShowStatus(const StatusReply& reply);

private:
    OperationContext context_;
    CommandAvailability& availability_;
};

} // namespace vel
