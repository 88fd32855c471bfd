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
// what the session decides, so the real rules run at test and fuzzing speed;
// the operator's edits go to the session, as the window forwards them.
class FakeScreen : public vel::OperatorWindow, public vel::CommandControls {
public:
    using EnabledControls = std::map<vel::Control, bool>;

    // False for a control nothing has set yet.
    bool enabled(vel::Control control) const;
    const EnabledControls& enabledControls() const { return enabled_; }

    bool hasEntries() const { return !entries_.empty(); }
    const std::vector<std::string>& entries() const { return entries_; }
    const std::optional<std::string>& selectedEntry() const { return selected_; }
    const std::string& listText() const { return listText_; }
    const std::string& addressText() const { return addressText_; }
    bool addressBoxChecked() const { return addressChecked_; }
    const std::string& sourceText() const { return sourceText_; }
    const std::vector<std::string>& log() const { return log_; }
    std::size_t logLines() const { return log_.size(); }

    // OperatorWindow
    void LogLine(std::string_view text) override { log_.emplace_back(text); }
    void addListEntry(const std::string& key) override;
    void selectFirstEntry() override;
    void setListTextFromCode(const std::string& key) override;
    void setAddressText(std::string_view text) override { addressText_ = text; }
    void setSourceText(std::string_view text) override { sourceText_ = text; }

    // CommandControls
    void setControlEnabled(vel::Control control, bool enabled) override { enabled_[control] = enabled; }
    void setAddressBoxChecked(bool checked) override { addressChecked_ = checked; }

    // What the window shows after the operator's own edits, which the window
    // shows before it forwards them.
    void showOperatorListText(const std::string& text, std::optional<std::string> selected)
    {
        listText_ = text;
        selected_ = std::move(selected);
    }
    void showOperatorAddressText(const std::string& text) { addressText_ = text; }
    void showOperatorAddressBoxToggle() { addressChecked_ = !addressChecked_; }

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
