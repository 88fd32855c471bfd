#include "fake_window.h"

#include <algorithm>

#include "protocol/hex.h"
#include "protocol/status_report.h"
#include "protocol/wire.h"

void FakeWindow::ApplyStatus(std::uint16_t status)
{
    state_.Captured = false;
    for (Button on : {Locate, Capture, Reset, AddressBox, Erase, EraseData, EraseProgram})
        enabled_[on] = true;
    enabled_[Program] = false;
    uncheckAddressBox();
    enabled_[AddressEdit] = false;
    enabled_[Update] = false;
    if (status & vel::wire::status::kLoaderMode) {
        timer_.stop();
        enabled_[StopCapture] = false;
        state_.Captured = true;
        enabled_[Program] = state_.FileSelected;
    }
}

void FakeWindow::DisableCommands()
{
    state_.Captured = false;
    for (Button off : {Locate, Reset, Program, AddressBox})
        enabled_[off] = false;
    uncheckAddressBox();
    for (Button off : {AddressEdit, Update, Erase, EraseData, EraseProgram})
        enabled_[off] = false;
}

void FakeWindow::ShowStatus(const vel::StatusReply& reply)
{
    const std::string key = vel::TargetKey(reply.targetId());
    const auto place = std::lower_bound(entries_.begin(), entries_.end(), key);
    if (place == entries_.end() || *place != key) {
        entries_.insert(place, key);
        state_.channel.Targets.AddTarget(reply);
    } else {
        state_.channel.Targets.UpdateTarget(reply);
    }
    if (!selected_) {
        selected_ = entries_.front();
        listText_ = *selected_;
        CVELselectChange();
    }
    setTextFromCode(key);
    logLines_ += vel::StatusReportLines(reply).size();
}

void FakeWindow::ShowTargetIP()
{
    const int selected = FindSelectedTarget();
    if (selected >= 0)
        addressText_ = state_.channel.Targets.record(static_cast<std::size_t>(selected)).ipText();
}

void FakeWindow::setControlEnabled(vel::Control control, bool enabled)
{
    switch (control) {
    case vel::Control::StopCapture: enabled_[StopCapture] = enabled; break;
    case vel::Control::CaptureTarget: enabled_[Capture] = enabled; break;
    case vel::Control::Program: enabled_[Program] = enabled; break;
    case vel::Control::AddressEdit: enabled_[AddressEdit] = enabled; break;
    case vel::Control::Update: enabled_[Update] = enabled; break;
    }
}

void FakeWindow::uncheckAddressBox()
{
    if (!addressChecked_)
        return;
    addressChecked_ = false;
    operations_->address.CBIPaddrClick();
}

void FakeWindow::chooseEntry(std::size_t index)
{
    if (entries_.empty())
        return;
    selected_ = entries_[index % entries_.size()];
    listText_ = *selected_;
    CVELselectChange();
}

void FakeWindow::typeListText(const std::string& text)
{
    selected_.reset();
    listText_ = text;
    CVELselectChange();
}

void FakeWindow::clickAddressBox()
{
    addressChecked_ = !addressChecked_;
    operations_->address.CBIPaddrClick();
}

void FakeWindow::CVELselectChange()
{
    const int selected = FindSelectedTarget();
    if (selected < 0)
        DisableCommands();
    else
        ApplyStatus(state_.channel.Targets.record(static_cast<std::size_t>(selected)).status());
    ShowTargetIP();
}

void FakeWindow::setTextFromCode(const std::string& key)
{
    if (std::binary_search(entries_.begin(), entries_.end(), key))
        selected_ = key;
    else
        selected_.reset();
    listText_ = key;
}
