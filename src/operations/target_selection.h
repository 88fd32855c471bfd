#pragma once

#include <string>

#include "operations/command_availability.h"
#include "operations/operation_context.h"
#include "protocol/status_reply.h"

namespace vel {

// The target list's rules: which unit the commands follow, and how a unit's
// status report enters the list and the target table.  The list's content is
// the session's (LoaderState::List); the window shows it.
class TargetSelection {
public:
    TargetSelection(OperationContext context, CommandAvailability& availability)
        : context_(context), availability_(availability)
    {
    }

    // The operator changed the list: the commands follow the unit its text
    // names, or are disabled when it names none.
    void CVELselectChange();

    // The list's text as the window shows it now, and whether an entry (the
    // one with that text) is selected; no handler runs.
    void listChanged(std::u16string text, bool entrySelected);

    // Lists the reporting unit (or updates its record), makes its key the
    // list's text and logs the report.  With no entry selected the first one
    // is selected and applied before that.  While a programming run loads,
    // another unit's report is only listed and logged: the list and the
    // address field stay on the run's unit.
    void ShowStatus(const StatusReply& reply);

    // The startup reset: no entry, no text.
    void clear() { context_.state.List = {}; }

private:
    bool isListed(const std::string& key) const;
    void addEntry(const std::string& key);
    void selectFirstEntry();
    void setTextFromCode(const std::string& key);

    OperationContext context_;
    CommandAvailability& availability_;
};

} // namespace vel
