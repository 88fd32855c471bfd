#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>

#include "operations/loader_state.h"
#include "operations/supervision_timer.h"

namespace vel {

// The controls that the availability rules switch.
struct CommandControls {
    QPushButton* Locate;
    QPushButton* BLDR_Mode;
    QPushButton* StopCapture;
    QPushButton* BResetVEL;
    QPushButton* BProgram;
    QPushButton* BErase;
    QPushButton* BEraseEE;
    QPushButton* BErasePRG;
    QPushButton* BUpdateVEL;
    QCheckBox* CBIPaddr;
    QLineEdit* EIPAddr;
};

// The two rules that switch the target commands.  The controls' enabled
// state is the command state; nothing mirrors it.
class CommandAvailability {
public:
    // `uncheckAddressBox` unchecks Modify IP Address and runs its click
    // handler when it was checked.
    CommandAvailability(CommandControls controls, LoaderState& state, SupervisionTimer& timer,
                        std::function<void()> uncheckAddressBox)
        : c_(controls), state_(state), timer_(timer), uncheckAddressBox_(std::move(uncheckAddressBox))
    {
    }

    // The commands that a unit's status word allows; loader mode also ends a
    // capture and, with a file chosen, enables Program.
    void ApplyStatus(std::uint16_t status);

    // All target commands off while an operation runs or no unit is selected.
    // Capture Target, Stop Capture, File and the target list keep their state.
    void DisableCommands();

private:
    CommandControls c_;
    LoaderState& state_;
    SupervisionTimer& timer_;
    std::function<void()> uncheckAddressBox_;
};

} // namespace vel
