/*
 * Sends the typed address to the selected unit, then shows the unit's answer and closes the
 * address controls.
 */
#include "operations/address_change.h"

#include "operations/unit_hold.h"
#include "protocol/address_text.h"
#include "protocol/control_request.h"

namespace vel {

void AddressChange::BUpdateVELClick()
{
    context_.controls.setControlEnabled(Control::AddressEdit, false);
    if (context_.state.AddressChecked)
        SendIPAddress();
    addressBox_.Uncheck();
}

void AddressChange::SendIPAddress()
{
    const auto unit = SelectedUnit(context_);
    // Declared out here so that the lock lasts until the request is sent. With no unit selected it
    // stays empty and the header step decides.
    std::optional<RequestUnitLock> lock;
    if (unit && !lock.emplace(context_, *unit).locked())
        return;
    // The header is built first: the counter and the current target advance
    // even when the address then proves invalid.
    const std::size_t offset = context_.buildHeaderForSelection();
    // An offset of 0 is treated like an invalid address: the field is cleared and nothing is sent.
    const auto octets = offset == 0 ? std::nullopt : ParseAddressText(context_.state.AddressText);
    if (!octets) {
        context_.setAddressText("");
        return;
    }
    context_.sendRequest(FinishRequest(context_.channel().Request, wire::Command::SetIpAddress, *octets));
}

void AddressChange::AddressAnswered(const StatusReply& reply)
{
    CommandControls& controls = context_.controls;
    selection_.ShowStatus(reply);
    controls.setControlEnabled(Control::AddressBox, true);
    addressBox_.Uncheck();
    // Unchecking does nothing when the box was already clear, so the field and Update are switched
    // off here in any case.
    controls.setControlEnabled(Control::AddressEdit, false);
    controls.setControlEnabled(Control::Update, false);
    context_.ShowTargetIP();
}

} // namespace vel
