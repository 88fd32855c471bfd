/*
 * Derives the enabled commands from a unit's status word, or switches them off. Both paths start
 * from switchTargetCommands(), which leaves Program off, and ApplyStatus() then adds what loader
 * mode allows.
 */
#include "operations/command_availability.h"

#include "operations/unit_hold.h"
#include "protocol/wire.h"

namespace vel {

void CommandAvailability::ApplyStatus(std::uint16_t status)
{
    LoaderState& state = context_.state;
    CommandControls& c = context_.controls;
    state.Captured = false;
    c.setControlEnabled(Control::CaptureTarget, true);
    // Must come before the loader-mode branch, since it would switch Program off again.
    switchTargetCommands(true);

    if (status & wire::status::kLoaderMode) {
        context_.stopTimerUnlessProgramming();
        ReleaseCapturedUnit(context_);
        c.setControlEnabled(Control::StopCapture, false);
        state.Captured = true;
        // Program needs both loader mode and a chosen file; a status without the loader bit leaves
        // it off.
        if (state.FileSelected)
            c.setControlEnabled(Control::Program, true);
    }
}

void CommandAvailability::DisableCommands()
{
    context_.state.Captured = false;
    switchTargetCommands(false);
}

void CommandAvailability::switchTargetCommands(bool enabled)
{
    CommandControls& c = context_.controls;
    c.setControlEnabled(Control::Locate, enabled);
    c.setControlEnabled(Control::Reset, enabled);
    c.setControlEnabled(Control::Program, false);
    c.setControlEnabled(Control::AddressBox, enabled);
    // Unchecking can run the click handler, which sets the address field and Update itself, so
    // their final state is set afterwards.
    addressBox_.Uncheck();
    c.setControlEnabled(Control::AddressEdit, false);
    c.setControlEnabled(Control::Update, false);
    c.setControlEnabled(Control::Erase, enabled);
    c.setControlEnabled(Control::EraseData, enabled);
    c.setControlEnabled(Control::EraseProgram, enabled);
}

} // namespace vel
