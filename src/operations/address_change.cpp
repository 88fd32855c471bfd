#include "operations/address_change.h"

#include <algorithm>

#include "protocol/address_text.h"

namespace vel {

void AddressChange::CBIPaddrClick()
{
    OperatorWindow& window = context_.window;
    if (window.isTargetListTextEmpty()) {
        window.uncheckAddressBox();
        return;
    }
    const bool checked = window.isAddressBoxChecked();
    window.setControlEnabled(Control::AddressEdit, checked);
    window.setControlEnabled(Control::Update, checked);
    window.ShowTargetIP();
}

void AddressChange::BUpdateVELClick()
{
    OperatorWindow& window = context_.window;
    window.setControlEnabled(Control::AddressEdit, false);
    if (window.isAddressBoxChecked())
        SendIPAddress();
    window.uncheckAddressBox();
}

void AddressChange::SendIPAddress()
{
    // The header is built first: the counter and the current target advance
    // even when the address then proves invalid.
    const std::size_t offset = context_.buildHeaderForSelection();
    const auto octets = offset == 0 ? std::nullopt : ParseAddressText(context_.window.addressText());
    if (!octets) {
        context_.window.setAddressText("");
        return;
    }
    RequestBuffer& request = context_.channel().Request;
    request[offset] = wire::code(wire::Command::SetIpAddress);
    std::copy(octets->begin(), octets->end(), request.begin() + wire::kRequestPayload);
    context_.sendRequest(wire::kSetIpLength);
}

void AddressChange::AddressAnswered(const StatusReply& reply)
{
    OperatorWindow& window = context_.window;
    window.ShowStatus(reply);
    window.setAddressBoxEnabled(true);
    window.uncheckAddressBox();
    window.setControlEnabled(Control::AddressEdit, false);
    window.setControlEnabled(Control::Update, false);
    window.ShowTargetIP();
}

} // namespace vel
