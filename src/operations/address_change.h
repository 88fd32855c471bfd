#pragma once

#include "operations/address_box.h"
#include "operations/operation_context.h"
#include "operations/target_selection.h"

namespace vel {

// Update: the selected unit's new address, checked strictly and sent as
// command 1 with its four octets.
class AddressChange {
public:
    AddressChange(OperationContext context, AddressBox& addressBox, TargetSelection& selection)
        : context_(context), addressBox_(addressBox), selection_(selection)
    {
    }

    void BUpdateVELClick();

    // The unit's answer to a set-IP request (reply type 1).
    void AddressAnswered(const StatusReply& reply);

private:
    void SendIPAddress();

    OperationContext context_;
    AddressBox& addressBox_;
    TargetSelection& selection_;
};

} // namespace vel
