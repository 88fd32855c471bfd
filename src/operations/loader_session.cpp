/*
 * Turns operator actions and received datagrams into calls on the operations, which share state_
 * through one context. The constructor only wires the parts together; FormCreate then sets the
 * state and switches the controls, so it belongs before the first click. Commands that can begin
 * or end a programming run are followed by runCommandDone_, which lets the screen catch up with
 * the run.
 */
#include "operations/loader_session.h"

#include <array>
#include <exception>
#include <utility>

#include "operations/unit_hold.h"
#include "protocol/programming_texts.h"

namespace vel {
namespace {

// The command state the window opens with, by control.
constexpr std::array<std::pair<Control, bool>, 11> kStartupControls{{
    {Control::Locate, true},
    {Control::CaptureTarget, true},
    {Control::StopCapture, false},
    {Control::Reset, false},
    {Control::Program, false},
    {Control::Erase, false},
    {Control::EraseData, false},
    {Control::EraseProgram, false},
    {Control::AddressBox, false},
    {Control::AddressEdit, false},
    {Control::Update, false},
}};

} // namespace

// The operations get timer_, not seams.timer, so that the handlers they set are wrapped by the
// guard. context_ refers to state_, timer_ and the seams' objects, which must therefore outlive
// the operations.
LoaderSession::LoaderSession(SessionSeams seams)
    : window_(seams.window), controls_(seams.controls), errorBox_(seams.errorBox),
      runCommandDone_(std::move(seams.runCommandDone)),
      timer_(seams.timer, seams.errorBox), context_{state_, seams.window,   seams.controls,
                                                    timer_, seams.endpoint, seams.locks},
      operations_(context_, seams.fileChooser, seams.clock)
{
}

// Catches only what derives from std::exception; anything else still reaches the caller.
template <typename Handler> void LoaderSession::guarded(Handler handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        errorBox_.showError(error.what());
    }
}

void LoaderSession::FormCreate()
{
    state_.Captured = false;
    state_.channel.Targets.clear();
    state_.channel.CurrentTarget = kNoTarget;
    state_.FileSelected = false;
    state_.channel.ControlSeq.reset();
    for (const auto& [control, enabled] : kStartupControls)
        controls_.setControlEnabled(control, enabled);
    controls_.clearAddressBoxCheck();
}

void LoaderSession::click(Control control)
{
    // Capture Target, Program and the erases abort a running programming
    // run first (Program may start one): the screen follows the run after.
    const auto runCommand = [this](auto command) {
        // The destructor makes the call on both normal return and unwinding, so after a failed
        // command the callback runs before guarded shows the error. The callback must not throw:
        // an exception leaving this destructor ends the program.
        struct Done {
            const std::function<void()>& done;
            ~Done()
            {
                if (done)
                    done();
            }
        } followed{runCommandDone_};
        command();
    };
    Operations& ops = operations_;
    guarded([&] {
        switch (control) {
        case Control::Locate: ops.locate.LocateClick(); break;
        case Control::CaptureTarget: runCommand([&] { ops.capture.BLDR_ModeClick(); }); break;
        case Control::StopCapture: ops.capture.StopCaptureClick(); break;
        case Control::Reset: ops.erase.BResetVELClick(); break;
        case Control::Program: runCommand([&] { ops.run.BProgramClick(); }); break;
        case Control::Erase: runCommand([&] { ops.erase.BEraseClick(); }); break;
        case Control::EraseData: runCommand([&] { ops.erase.BEraseEEClick(); }); break;
        case Control::EraseProgram: runCommand([&] { ops.erase.BErasePRGClick(); }); break;
        case Control::AddressBox: ops.addressBox.CBIPaddrClick(); break;
        case Control::AddressEdit: break;
        case Control::Update: ops.address.BUpdateVELClick(); break;
        }
    });
}

void LoaderSession::chooseFile()
{
    guarded([this] { operations_.run.BSourceClick(); });
}

void LoaderSession::targetListChanged()
{
    guarded([this] { operations_.selection.CVELselectChange(); });
}

void LoaderSession::fileDropped(const std::string& path) { operations_.run.SourceFileDropped(path); }

void LoaderSession::ProcessReply(const DatagramBuffer& buffer, std::size_t length)
{
    try {
        operations_.dispatcher.ProcessReply(buffer, length);
    } catch (const std::exception& error) {
        window_.LogLine(std::string("ERROR - Reply processing failed: ") + error.what());
    }
}

void LoaderSession::reportReceiveError(const std::string& message)
{
    window_.LogLine("ERROR - Receive failed: " + message);
}

void LoaderSession::abortRun()
{
    // Abort returns at once when no record is awaiting its answer, yet the callback below still
    // runs, as it does after an error has been shown.
    guarded([this] { operations_.run.Abort(programming_text::kAborted); });
    if (runCommandDone_)
        runCommandDone_();
}

void LoaderSession::closeWindow()
{
    operations_.run.Abort("  Programming Aborted: the window was closed");
    // Needed besides Abort, which leaves the timer alone when no run is waiting; another command's
    // timer could otherwise still fire after the window has closed.
    timer_.stop();
}

std::optional<TargetId> LoaderSession::selectedUnit() const { return SelectedUnit(context_); }

} // namespace vel
