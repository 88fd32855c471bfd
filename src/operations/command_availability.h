#pragma once

#include <cstdint>

#include "operations/address_box.h"
#include "operations/operation_context.h"

namespace vel {

// The two rules that switch the target commands.  The controls' enabled
// state is the command state; nothing mirrors it.
class CommandAvailability {
public:
    CommandAvailability(OperationContext context, AddressBox& addressBox) : context_(context), addressBox_(addressBox)
    {
    }

    // The commands that a unit's status word allows; loader mode also ends a
    // capture and, with a file chosen, enables Program.
    void ApplyStatus(std::uint16_t status);

    // All target commands off while an operation runs or no unit is selected.
    // Capture Target, Stop Capture, File and the target list keep their state.
    void DisableCommands();

private:
    // The commands on a selected unit: Locate, Reset, the erases and the
    // address box on or off; Program, the address field and Update off, the
    // address box unchecked.
    void switchTargetCommands(bool enabled);

    OperationContext context_;
    AddressBox& addressBox_;
};

} // namespace vel
