#include "fake_screen.h"

#include <algorithm>

bool FakeScreen::isListed(const std::string& key) const
{
    return std::binary_search(entries_.begin(), entries_.end(), key);
}

void FakeScreen::addListEntry(const std::string& key)
{
    entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), key), key);
}

void FakeScreen::selectFirstEntry()
{
    selected_ = entries_.front();
    listText_ = *selected_;
}

void FakeScreen::setListTextFromCode(const std::string& key)
{
    if (isListed(key))
        selected_ = key;
    else
        selected_.reset();
    listText_ = key;
}

std::u16string FakeScreen::targetListText() const
{
    // Each byte one character: what the fuzzer types need not be UTF-8.
    std::u16string text;
    for (const char c : listText_)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return text;
}

bool FakeScreen::enabled(vel::Control control) const
{
    const auto found = enabled_.find(control);
    return found != enabled_.end() && found->second;
}

void FakeScreen::chooseEntry(std::size_t index)
{
    selected_ = entries_[index % entries_.size()];
    listText_ = *selected_;
}

void FakeScreen::typeListText(const std::string& text)
{
    selected_.reset();
    listText_ = text;
}
