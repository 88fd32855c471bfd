#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/status_reply.h"

namespace vel {

// Controls that the operations switch themselves; every other control follows
// the availability rules.
enum class Control { StopCapture, CaptureTarget, Program, AddressEdit, Update };

// The window as the operations see it: its log, its availability rules, the
// status report and the few controls they read or set.
class OperatorWindow {
public:
    virtual ~OperatorWindow() = default;

    virtual void LogLine(std::string_view text) = 0;

    // FindTarget of the target list's current text: a table index, or -1.
    virtual int FindSelectedTarget() const = 0;
    virtual bool isTargetListTextEmpty() const = 0;

    virtual void ApplyStatus(std::uint16_t status) = 0;
    virtual void DisableCommands() = 0;
    virtual void ShowStatus(const StatusReply& reply) = 0;
    virtual void ShowTargetIP() = 0;

    virtual void setControlEnabled(Control control, bool enabled) = 0;

    // Modify IP Address: enabling it, and unchecking it from code, which runs
    // its click handler when it was checked.
    virtual void setAddressBoxEnabled(bool enabled) = 0;
    virtual bool isAddressBoxChecked() const = 0;
    virtual void uncheckAddressBox() = 0;

    virtual std::string addressText() const = 0;
    virtual void setAddressText(std::string_view text) = 0;
    virtual void setSourceText(std::string_view text) = 0;
};

} // namespace vel
