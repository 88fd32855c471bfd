#include "operations/capture.h"

#include "diagnostics/diagnostics.h"
#include "operations/unit_hold.h"
#include "protocol/control_request.h"
#include "protocol/programming_texts.h"

namespace vel {
namespace {
constexpr int kRepeatMs = 500;
}

void Capture::BLDR_ModeClick()
{
    run_.Abort(programming_text::kAborted);
    if (!holdSelected())
        return;
    context_.controls.setControlEnabled(Control::StopCapture, true);

    // With no unit selected the request goes to 00 00 and the current target
    // stays as it is; the first unit to answer then becomes it.
    ControlChannel& channel = context_.channel();
    const int selected = context_.FindSelectedTarget();
    TargetId target = kNoTarget;
    if (selected >= 0) {
        target = channel.Targets.record(static_cast<std::size_t>(selected)).targetId();
        channel.CurrentTarget = target;
    }
    context_.sendRequest(WriteCommand(channel.Request, target, channel.ControlSeq, wire::Command::Capture));

    context_.timer.arm([this] { DiscoverySupervisor(); }, kRepeatMs);
}

bool Capture::holdSelected()
{
    if (const auto unit = SelectedUnit(context_))
        return HoldUnit(context_, *unit, true);
    ReleaseUnit(context_);
    return true;
}

void Capture::DiscoverySupervisor()
{
    Diagnose(DiagnosticArea::Operations, [] { return "capture timer fired"; });
    context_.timer.stop();
    // The operator may have selected a unit another process holds meanwhile.
    if (!holdSelected()) {
        StopCaptureClick();
        return;
    }
    BLDR_ModeClick();
}

void Capture::StopCaptureClick()
{
    // Enabled during a run only when Program followed Capture Target before
    // the unit answered: the timer is the run's then, and it goes on.
    context_.stopTimerUnlessProgramming();
    ReleaseCapturedUnit(context_);
    context_.controls.setControlEnabled(Control::StopCapture, false);
    context_.controls.setControlEnabled(Control::CaptureTarget, true);
}

} // namespace vel
