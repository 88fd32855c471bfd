/*
 * Keeps the target list's entries, selection and text in step as operator or operations change
 * them. The selection is a copy of the key, so later insertions leave it alone.
 */
#include "fake_window.h"

#include <algorithm>

bool FakeWindow::isListed(const std::string& key) const
{
    return std::binary_search(entries_.begin(), entries_.end(), key);
}

void FakeWindow::addListEntry(const std::string& key)
{
    // Inserting at the lower bound keeps the order isListed's binary search needs.
    entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), key), key);
}

void FakeWindow::selectFirstEntry()
{
    selected_ = entries_.front();
    listText_ = *selected_;
}

void FakeWindow::setListTextFromCode(const std::string& key)
{
    if (isListed(key))
        selected_ = key;
    else
        selected_.reset();
    listText_ = key;
}

void FakeWindow::ShowTargetIP()
{
    const int selected = FindSelectedTarget();
    if (selected >= 0)
        addressText_ = state_.channel.Targets.record(static_cast<std::size_t>(selected)).ipText();
}

void FakeWindow::chooseEntry(std::size_t index)
{
    // Any index will do, but the list must not be empty: with 3 entries, 7 picks entry 1.
    selected_ = entries_[index % entries_.size()];
    listText_ = *selected_;
}

void FakeWindow::typeListText(const std::string& text)
{
    selected_.reset();
    listText_ = text;
}
