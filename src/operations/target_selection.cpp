#include "operations/target_selection.h"

#include "protocol/hex.h"
#include "protocol/status_report.h"

namespace vel {

void TargetSelection::CVELselectChange()
{
    const int selected = context_.FindSelectedTarget();
    if (selected < 0)
        availability_.DisableCommands();
    else
        availability_.ApplyStatus(context_.channel().Targets.record(static_cast<std::size_t>(selected)).status());
    context_.ShowTargetIP();
}

void TargetSelection::ShowStatus(const StatusReply& reply)
{
    OperatorWindow& window = context_.window;
    const std::string key = TargetKey(reply.targetId());
    TargetTable& targets = context_.channel().Targets;
    if (!window.isListed(key)) {
        window.addListEntry(key);
        targets.AddTarget(reply);
    } else {
        targets.UpdateTarget(reply);
    }
    // Setting the text from code selects the entry it names, so the first
    // entry is selected here only until the operator deselects by typing.
    if (!window.hasSelectedEntry()) {
        window.selectFirstEntry();
        CVELselectChange();
    }
    window.setListTextFromCode(key);
    for (const std::string& line : StatusReportLines(reply))
        window.LogLine(line);
}

} // namespace vel
