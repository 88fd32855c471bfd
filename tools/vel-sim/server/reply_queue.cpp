#include "server/reply_queue.h"

#include <algorithm>

namespace vel::sim {

bool ReplyQueue::later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }

bool ReplyQueue::push(Clock::time_point due, const Reply& reply)
{
    if (heap_.size() == kCapacity) {
        ++dropped_;
        return false;
    }
    if (poppedSlot_) {
        freeSlots_.push_back(*poppedSlot_);
        poppedSlot_.reset();
    }
    std::size_t slot = slots_.size();
    if (freeSlots_.empty()) {
        slots_.push_back(reply);
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot] = reply;
    }
    heap_.push_back({due, nextOrder_++, slot});
    std::push_heap(heap_.begin(), heap_.end(), later);
    return true;
}

const Reply* ReplyQueue::popDue(Clock::time_point now)
{
    if (poppedSlot_) {
        freeSlots_.push_back(*poppedSlot_);
        poppedSlot_.reset();
    }
    if (heap_.empty() || heap_.front().due > now)
        return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), later);
    poppedSlot_ = heap_.back().slot;
    heap_.pop_back();
    return &slots_[*poppedSlot_];
}

} // namespace vel::sim
