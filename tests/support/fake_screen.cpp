/*
 * Keeps the list entries sorted, so that text set from code can be matched to an entry by binary
 * search; the text is shown even when no entry matches, and then nothing is selected.
 */
#include "fake_screen.h"

#include <algorithm>

void FakeScreen::addListEntry(const std::string& key)
{
    entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), key), key);
}

void FakeScreen::selectFirstEntry()
{
    // Needs at least one entry, since front() on an empty vector is undefined.
    selected_ = entries_.front();
    listText_ = *selected_;
}

void FakeScreen::setListTextFromCode(const std::string& key)
{
    if (std::binary_search(entries_.begin(), entries_.end(), key))
        selected_ = key;
    else
        selected_.reset();
    listText_ = key;
}

bool FakeScreen::enabled(vel::Control control) const
{
    const auto found = enabled_.find(control);
    return found != enabled_.end() && found->second;
}
