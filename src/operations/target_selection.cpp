/*
 * Keeps the list in the session state, the table of units and the window's list in step. A status
 * report enters through ShowStatus, which records the unit, may select the first entry, and then
 * moves the text to the reporting unit. Changes by the operator come in two parts: listChanged
 * records the text and selection, and CVELselectChange sets the commands from them. Entries stay
 * sorted by keyLess, on which the lookup relies.
 */
#include "operations/target_selection.h"

#include <algorithm>

#include "protocol/hex.h"
#include "protocol/status_report.h"

namespace vel {
namespace {

// The list's order and matching: unit keys compared without regard to case.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
// The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen to
// 0xFFE9 and not match the code unit 0x00E9.
char16_t lower(char c) { return lower(static_cast<char16_t>(static_cast<unsigned char>(c))); }

bool keyLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

bool sameKey(const std::string& key, const std::u16string& text)
{
    return std::equal(key.begin(), key.end(), text.begin(), text.end(),
                      [](char x, char16_t y) { return lower(x) == lower(y); });
}

std::u16string widened(const std::string& key) { return {key.begin(), key.end()}; }

} // namespace

void TargetSelection::CVELselectChange()
{
    const int selected = context_.FindSelectedTarget();
    // A negative index means no unit; it must be caught before the cast to size_t turns it into a
    // huge one.
    if (selected < 0)
        availability_.DisableCommands();
    else
        availability_.ApplyStatus(context_.channel().Targets.record(static_cast<std::size_t>(selected)).status());
    context_.ShowTargetIP();
}

void TargetSelection::listChanged(std::u16string text, bool entrySelected)
{
    TargetListContent& list = context_.state.List;
    list.selected.reset();
    if (entrySelected) {
        const auto entry = std::find_if(list.entries.begin(), list.entries.end(),
                                        [&](const std::string& key) { return sameKey(key, text); });
        // The entry's own spelling is stored, not the typed one: "1a07" selects "1A07". Without a
        // match the selection stays empty, as reset above.
        if (entry != list.entries.end())
            list.selected = *entry;
    }
    list.text = std::move(text);
}

void TargetSelection::ShowStatus(const StatusReply& reply)
{
    LoaderState& state = context_.state;
    const std::string key = TargetKey(reply.targetId());
    TargetTable& targets = context_.channel().Targets;
    // The list decides between adding and updating, so a unit must enter the list and the table
    // together, as it does here.
    if (!isListed(key)) {
        addEntry(key);
        targets.AddTarget(reply);
    } else {
        targets.UpdateTarget(reply);
    }
    // During a run the current target is the run's unit.
    const bool keepRunUnit = state.FileOpen() && reply.targetId() != state.channel.CurrentTarget;
    if (!keepRunUnit) {
        // Setting the text from code selects the entry it names, so the
        // first entry is selected here only until the operator deselects by
        // typing.
        if (!state.List.selected) {
            // The list has at least one entry by now, which selectFirstEntry needs. With 1A07
            // listed and 2B00 reporting, 1A07 is selected and applied, then the text becomes 2B00
            // without the commands being set again here.
            selectFirstEntry();
            CVELselectChange();
        }
        setTextFromCode(key);
    }
    for (const std::string& line : StatusReportLines(reply))
        context_.window.LogLine(line);
}

bool TargetSelection::isListed(const std::string& key) const
{
    const std::vector<std::string>& entries = context_.state.List.entries;
    return std::binary_search(entries.begin(), entries.end(), key, keyLess);
}

void TargetSelection::addEntry(const std::string& key)
{
    std::vector<std::string>& entries = context_.state.List.entries;
    // Inserting at the upper bound under the same keyLess keeps the order that the binary search
    // in isListed depends on.
    entries.insert(std::upper_bound(entries.begin(), entries.end(), key, keyLess), key);
    context_.window.addListEntry(key);
}

void TargetSelection::selectFirstEntry()
{
    TargetListContent& list = context_.state.List;
    list.selected = list.entries.front();
    list.text = widened(list.entries.front());
    context_.window.selectFirstEntry();
}

void TargetSelection::setTextFromCode(const std::string& key)
{
    TargetListContent& list = context_.state.List;
    const bool listed = std::find(list.entries.begin(), list.entries.end(), key) != list.entries.end();
    list.selected = listed ? std::optional<std::string>(key) : std::nullopt;
    list.text = widened(key);
    context_.window.setListTextFromCode(key);
}

} // namespace vel
