#pragma once

#include "operations/operation_context.h"

namespace vel {

// Modify IP Address and Update: the selected unit's new address, checked
// strictly and sent as command 1 with its four octets.
class AddressChange {
public:
    explicit AddressChange(OperationContext context) : context_(context) {}

    // Runs on the operator's click and whenever code changes the box's state.
    void CBIPaddrClick();
    void BUpdateVELClick();

    // The unit's answer to a set-IP request (reply type 1).
    void AddressAnswered(const StatusReply& reply);

private:
    void SendIPAddress();

    OperationContext context_;
};

} // namespace vel
