#include "operations/capture.h"

#include "protocol/control_request.h"
#include "protocol/programming_texts.h"

namespace vel {
namespace {
constexpr int kRepeatMs = 500;
}

void Capture::BLDR_ModeClick()
{
    run_.Abort(programming_text::kAborted);
    context_.controls.setControlEnabled(Control::StopCapture, true);

    // With no unit selected the request goes to 00 00 and the current target
    // stays as it is; the first unit to answer then becomes it.
    ControlChannel& channel = context_.channel();
    const int selected = context_.window.FindSelectedTarget();
    TargetId target = kNoTarget;
    if (selected >= 0) {
        target = channel.Targets.record(static_cast<std::size_t>(selected)).targetId();
        channel.CurrentTarget = target;
    }
    context_.sendRequest(WriteCommand(channel.Request, target, channel.ControlSeq, wire::Command::Capture));

    context_.timer.arm([this] { DiscoverySupervisor(); }, kRepeatMs);
}

void Capture::DiscoverySupervisor()
{
    context_.timer.stop();
    BLDR_ModeClick();
}

void Capture::StopCaptureClick()
{
    context_.timer.stop();
    context_.controls.setControlEnabled(Control::StopCapture, false);
    context_.controls.setControlEnabled(Control::CaptureTarget, true);
}

} // namespace vel
