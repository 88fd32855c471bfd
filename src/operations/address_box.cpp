#include "operations/address_box.h"

namespace vel {

void AddressBox::CBIPaddrClick()
{
    if (context_.window.isTargetListTextEmpty()) {
        Uncheck();
        return;
    }
    CommandControls& controls = context_.controls;
    const bool checked = controls.isAddressBoxChecked();
    controls.setControlEnabled(Control::AddressEdit, checked);
    controls.setControlEnabled(Control::Update, checked);
    context_.ShowTargetIP();
}

void AddressBox::Uncheck()
{
    if (!context_.controls.isAddressBoxChecked())
        return;
    context_.controls.clearAddressBoxCheck();
    CBIPaddrClick();
}

} // namespace vel
