#pragma once

#include <string>
#include <string_view>

namespace vel {

// The window as the operations see it: its log, the target list and the
// fields they set.  Each call only shows what the session holds; none reads
// the window back or calls into the operations.
class OperatorWindow {
public:
    virtual ~OperatorWindow() = default;

    virtual void LogLine(std::string_view text) = 0;

    // Adds an entry in sorted order without selecting it.
    virtual void addListEntry(const std::string& key) = 0;
    // Selects the first entry, which also makes it the list's text.
    virtual void selectFirstEntry() = 0;
    // Sets the list's text; an entry with exactly that text becomes the
    // selected one.
    virtual void setListTextFromCode(const std::string& key) = 0;

    virtual void setAddressText(std::string_view text) = 0;
    virtual void setSourceText(std::string_view text) = 0;
};

} // namespace vel
