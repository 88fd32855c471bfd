/*
 * Opens or closes the address field and Update to match the address box, with unchecking from code
 * routed through the same click handler.
 */
#include "operations/address_box.h"

namespace vel {

void AddressBox::CBIPaddrClick()
{
    if (context_.state.List.text.empty()) {
        Uncheck();
        return;
    }
    CommandControls& controls = context_.controls;
    const bool checked = context_.state.AddressChecked;
    controls.setControlEnabled(Control::AddressEdit, checked);
    controls.setControlEnabled(Control::Update, checked);
    context_.ShowTargetIP();
}

void AddressBox::Uncheck()
{
    // Also ends the mutual calls on an empty list, once the box is cleared.
    if (!context_.state.AddressChecked)
        return;
    context_.setAddressBoxChecked(false);
    CBIPaddrClick();
}

} // namespace vel
