#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "operations/command_controls.h"
#include "operations/operator_window.h"

// The window's observable state without Qt: which controls are enabled, the
// address box's check mark, the target list's entries, selection and text,
// the address and file fields and the log.  Like the window it only shows
// what the session decides, so the real rules run at test and fuzzing speed.
class FakeScreen : public vel::OperatorWindow, public vel::CommandControls {
public:
    using EnabledControls = std::map<vel::Control, bool>;

    // False for a control nothing has set yet.
    bool enabled(vel::Control control) const;
    const EnabledControls& enabledControls() const { return enabled_; }

    // The operator's actions on the target list and the address box; the
    // caller then runs the control's handler.
    void chooseEntry(std::size_t index);
    void typeListText(const std::string& text);
    void toggleAddressBox() { addressChecked_ = !addressChecked_; }
    void typeAddress(const std::string& text) { addressText_ = text; }

    bool hasEntries() const { return !entries_.empty(); }
    const std::vector<std::string>& entries() const { return entries_; }
    const std::string& listText() const { return listText_; }
    const std::string& sourceText() const { return sourceText_; }
    const std::vector<std::string>& log() const { return log_; }
    std::size_t logLines() const { return log_.size(); }

    // OperatorWindow
    void LogLine(std::string_view text) override { log_.emplace_back(text); }
    std::u16string targetListText() const override;
    bool isTargetListTextEmpty() const override { return listText_.empty(); }
    bool isListed(const std::string& key) const override;
    void addListEntry(const std::string& key) override;
    bool hasSelectedEntry() const override { return selected_.has_value(); }
    void selectFirstEntry() override;
    void setListTextFromCode(const std::string& key) override;
    std::string addressText() const override { return addressText_; }
    void setAddressText(std::string_view text) override { addressText_ = text; }
    void setSourceText(std::string_view text) override { sourceText_ = text; }

    // CommandControls
    void setControlEnabled(vel::Control control, bool enabled) override { enabled_[control] = enabled; }
    bool isAddressBoxChecked() const override { return addressChecked_; }
    void clearAddressBoxCheck() override { addressChecked_ = false; }

private:
    EnabledControls enabled_;
    bool addressChecked_ = false;
    std::string addressText_;
    std::string sourceText_;
    std::vector<std::string> entries_; // sorted
    std::optional<std::string> selected_;
    std::string listText_;
    std::vector<std::string> log_;
};
