#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "operations/command_controls.h"
#include "operations/loader_state.h"
#include "operations/operator_window.h"

// The window's observable state without Qt: which controls are enabled, the
// address box's check mark, the target list's entries, selection and text,
// the address field and the number of log lines.  Like the window it only
// shows what the operations decide, so the real rules run at fuzzing speed.
class FakeWindow : public vel::OperatorWindow, public vel::CommandControls {
public:
    static constexpr std::size_t kControlCount = static_cast<std::size_t>(vel::Control::Update) + 1;

    explicit FakeWindow(const vel::LoaderState& state) : state_(state) {}

    bool enabled(vel::Control control) const { return enabled_[static_cast<std::size_t>(control)]; }
    const std::array<bool, kControlCount>& enabledControls() const { return enabled_; }

    // The operator's actions on the target list and the address box; the
    // caller then runs the control's handler.
    void chooseEntry(std::size_t index);
    void typeListText(const std::string& text);
    void toggleAddressBox() { addressChecked_ = !addressChecked_; }
    void typeAddress(const std::string& text) { addressText_ = text; }

    bool hasEntries() const { return !entries_.empty(); }
    const std::vector<std::string>& entries() const { return entries_; }
    const std::string& listText() const { return listText_; }
    std::size_t logLines() const { return logLines_; }

    // OperatorWindow
    void LogLine(std::string_view) override { ++logLines_; }
    int FindSelectedTarget() const override { return state_.channel.Targets.FindTarget(listText_); }
    bool isTargetListTextEmpty() const override { return listText_.empty(); }
    bool isListed(const std::string& key) const override;
    void addListEntry(const std::string& key) override;
    bool hasSelectedEntry() const override { return selected_.has_value(); }
    void selectFirstEntry() override;
    void setListTextFromCode(const std::string& key) override;
    void ShowTargetIP() override;
    std::string addressText() const override { return addressText_; }
    void setAddressText(std::string_view text) override { addressText_ = text; }
    void setSourceText(std::string_view) override {}

    // CommandControls
    void setControlEnabled(vel::Control control, bool enabled) override
    {
        enabled_[static_cast<std::size_t>(control)] = enabled;
    }
    bool isAddressBoxChecked() const override { return addressChecked_; }
    void clearAddressBoxCheck() override { addressChecked_ = false; }

private:
    const vel::LoaderState& state_;
    // As the window starts: Locate and Capture Target on, the rest off.
    std::array<bool, kControlCount> enabled_{true, true};
    bool addressChecked_ = false;
    std::string addressText_;
    std::vector<std::string> entries_; // sorted
    std::optional<std::string> selected_;
    std::string listText_;
    std::size_t logLines_ = 0;
};
