/*
 * Turns a unit's status word into the enabled state of the target commands, or switches them all
 * off; both ways clear the captured flag first, and only a status word with the loader-mode bit
 * sets it again.
 */
#include "ui/command_availability.h"

#include "protocol/wire.h"

namespace vel {

void CommandAvailability::ApplyStatus(std::uint16_t status)
{
    state_.Captured = false;
    c_.Locate->setEnabled(true);
    c_.BLDR_Mode->setEnabled(true);
    c_.BResetVEL->setEnabled(true);
    c_.BProgram->setEnabled(false);
    c_.CBIPaddr->setEnabled(true);
    // Unchecking may run the box's click handler, so the address field and Update are switched off
    // after it and stay off whatever the handler did.
    uncheckAddressBox_();
    c_.EIPAddr->setEnabled(false);
    c_.BUpdateVEL->setEnabled(false);
    c_.BErase->setEnabled(true);
    c_.BEraseEE->setEnabled(true);
    c_.BErasePRG->setEnabled(true);

    if (status & wire::status::kLoaderMode) {
        timer_.stop();
        c_.StopCapture->setEnabled(false);
        state_.Captured = true;
        if (state_.FileSelected)
            c_.BProgram->setEnabled(true);
    }
}

void CommandAvailability::DisableCommands()
{
    state_.Captured = false;
    c_.Locate->setEnabled(false);
    c_.BResetVEL->setEnabled(false);
    c_.BProgram->setEnabled(false);
    c_.CBIPaddr->setEnabled(false);
    uncheckAddressBox_();
    c_.EIPAddr->setEnabled(false);
    c_.BUpdateVEL->setEnabled(false);
    c_.BErase->setEnabled(false);
    c_.BEraseEE->setEnabled(false);
    c_.BErasePRG->setEnabled(false);
}

} // namespace vel
