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
    if (state.AddressText != address)
        setAddressText(address);
}

void OperationContext::setAddressText(const std::string& text) const
{
    state.AddressText = text;
    window.setAddressText(text);
}

void OperationContext::setAddressBoxChecked(bool checked) const
{
    state.AddressChecked = checked;
    controls.setAddressBoxChecked(checked);
}

} // namespace vel
