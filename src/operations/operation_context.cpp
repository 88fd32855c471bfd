#include "operations/operation_context.h"

namespace vel {

void OperationContext::ShowTargetIP() const
{
    const int selected = FindSelectedTarget();
    if (selected < 0)
        return;
    // During a run this happens for every record: the field is set only
    // when it shows something else.
    const std::string address = state.channel.Targets.record(static_cast<std::size_t>(selected)).ipText();
    if (window.addressText() != address)
        window.setAddressText(address);
}

} // namespace vel
