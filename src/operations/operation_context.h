#pragma once

#include <cstddef>
#include <string>

#include "net/datagram_sender.h"
#include "operations/command_controls.h"
#include "operations/loader_state.h"
#include "operations/operator_window.h"
#include "operations/supervision_timer.h"
#include "operations/unit_locker.h"

namespace vel {

// What every operation works with.
struct OperationContext {
    LoaderState& state;
    OperatorWindow& window;
    CommandControls& controls;
    SupervisionTimer& timer;
    DatagramSender& endpoint;
    UnitLocker& locks;

    ControlChannel& channel() const { return state.channel; }

    // Sends the first `length` bytes of the request buffer; throws SocketError.
    void sendRequest(std::size_t length) const { endpoint.SendBuffer(state.channel.Request.data(), length); }

    // Stops the supervision timer for a reply or a rule that is not the
    // programming run's: while a run waits for an acknowledgement the timer is
    // the run's own, stopped and re-armed only by the run's events, so that a
    // lost acknowledgement is always resent.
    void stopTimerUnlessProgramming() const
    {
        if (!state.FileOpen())
            timer.stop();
    }

    // FindTarget of the target list's current text: a table index, or -1.
    int FindSelectedTarget() const { return state.channel.Targets.FindTarget(state.List.text); }

    // The selected unit's address in the address field; nothing changes when
    // no unit is selected or the field already shows it.
    void ShowTargetIP() const;
    // The address field's and the address box's content, kept and shown.
    void setAddressText(const std::string& text) const;
    void setAddressBoxChecked(bool checked) const;

    // The header of a request to the selected unit: 6, or 0 when none is
    // selected (then nothing may be sent).
    std::size_t buildHeaderForSelection() const { return state.channel.BuildHeader(FindSelectedTarget()); }
};

} // namespace vel
