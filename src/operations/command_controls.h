#pragma once

namespace vel {

// The buttons and fields whose enabled state is the command state.
enum class Control {
    Locate,
    CaptureTarget,
    StopCapture,
    Reset,
    Program,
    Erase,
    EraseData,
    EraseProgram,
    AddressBox, // Modify IP Address
    AddressEdit,
    Update,
};

// The window's controls as the operations see them: each `Control` stands
// for one widget.  Nothing set from here runs a handler.
class CommandControls {
public:
    virtual ~CommandControls() = default;

    virtual void setControlEnabled(Control control, bool enabled) = 0;

    // Shows the check mark of Modify IP Address.
    virtual void setAddressBoxChecked(bool checked) = 0;
};

} // namespace vel
