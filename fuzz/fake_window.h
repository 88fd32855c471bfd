#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operations/loader_state.h"
#include "operations/operations.h"
#include "operations/operator_window.h"
#include "operations/supervision_timer.h"

// The window's observable state without Qt: which controls are enabled, the
// target list's entries, selection and text, the address box and edit, and
// the number of log lines.  It follows the window's rules (the availability
// rules, the status report's list handling, the list's change handler) so
// the operations and the dispatcher can run at fuzzing speed.
class FakeWindow : public vel::OperatorWindow {
public:
    enum Button { Locate, Capture, StopCapture, Reset, Program, Erase, EraseData, EraseProgram, Update, AddressBox,
                  AddressEdit, kButtonCount };

    FakeWindow(vel::LoaderState& state, vel::SupervisionTimer& timer) : state_(state), timer_(timer) {}

    // The operations whose handlers the window runs itself (unchecking the
    // address box runs its click handler).
    void attach(vel::Operations& operations) { operations_ = &operations; }

    bool enabled(Button button) const { return enabled_[button]; }
    const std::array<bool, kButtonCount>& enabledControls() const { return enabled_; }

    // The operator's actions on the target list and the address box.
    void chooseEntry(std::size_t index);
    void typeListText(const std::string& text);
    void clickAddressBox();
    void typeAddress(const std::string& text) { addressText_ = text; }

    const std::vector<std::string>& entries() const { return entries_; }
    const std::string& listText() const { return listText_; }
    std::size_t logLines() const { return logLines_; }

    // OperatorWindow
    void LogLine(std::string_view) override { ++logLines_; }
    int FindSelectedTarget() const override { return state_.channel.Targets.FindTarget(listText_); }
    bool isTargetListTextEmpty() const override { return listText_.empty(); }
    void ApplyStatus(std::uint16_t status) override;
    void DisableCommands() override;
    void ShowStatus(const vel::StatusReply& reply) override;
    void ShowTargetIP() override;
    void setControlEnabled(vel::Control control, bool enabled) override;
    void setAddressBoxEnabled(bool enabled) override { enabled_[AddressBox] = enabled; }
    bool isAddressBoxChecked() const override { return addressChecked_; }
    void uncheckAddressBox() override;
    std::string addressText() const override { return addressText_; }
    void setAddressText(std::string_view text) override { addressText_ = text; }
    void setSourceText(std::string_view) override {}

private:
    void CVELselectChange();
    void setTextFromCode(const std::string& key);

    vel::LoaderState& state_;
    vel::SupervisionTimer& timer_;
    vel::Operations* operations_ = nullptr;
    // As the window starts: Locate and Capture Target on, the rest off.
    std::array<bool, kButtonCount> enabled_{true, true};
    bool addressChecked_ = false;
    std::string addressText_;
    std::vector<std::string> entries_; // sorted
    std::optional<std::string> selected_;
    std::string listText_;
    std::size_t logLines_ = 0;
};
