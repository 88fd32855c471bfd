#pragma once

#include "operations/operation_context.h"

namespace vel {

// Modify IP Address: checking it opens the address field and Update for the
// selected unit.  Unchecking it from code runs its click handler as the
// operator's click would, when it was checked.
class AddressBox {
public:
    explicit AddressBox(OperationContext context) : context_(context) {}

    void CBIPaddrClick();
    void Uncheck();

private:
    OperationContext context_;
};

} // namespace vel
