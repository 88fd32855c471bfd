/*
 * Keeps delayed replies by due time in two structures of small entries, a ring and a heap, while
 * the replies themselves sit in slots_ and are found by index. push copies a reply into a slot and
 * picks the structure; popDue takes the earlier of the two fronts. A popped slot stays untouched
 * until a later call frees it.
 */
#include "server/reply_queue.h"

#include <algorithm>

namespace vel::sim {
namespace {

// Copies what is in use of the reply: the bytes past its size are not.
void store(const Reply& reply, Reply& slot)
{
    slot.to = reply.to;
    slot.delay = reply.delay;
    slot.faults = reply.faults;
    slot.size = reply.size;
    std::copy_n(reply.bytes.begin(), reply.size, slot.bytes.begin());
}

} // namespace

void ReplyQueue::Ring::push(const Entry& entry)
{
    // The index mask needs a power-of-two length, hence 64 and then doubling. Growing unrolls the
    // ring: with head_ at 5 of 64, old entry 5 moves to 0 and old entry 0 to 59.
    if (count_ == entries_.size()) {
        std::vector<Entry> grown(std::max<std::size_t>(64, 2 * entries_.size()));
        for (std::size_t i = 0; i < count_; ++i)
            grown[i] = entries_[(head_ + i) & (entries_.size() - 1)];
        entries_ = std::move(grown);
        head_ = 0;
    }
    entries_[(head_ + count_) & (entries_.size() - 1)] = entry;
    ++count_;
}

void ReplyQueue::Ring::pop()
{
    head_ = (head_ + 1) & (entries_.size() - 1);
    --count_;
}

// Greater-than, so that the std heap functions keep the earliest entry at the front; order breaks
// ties.
bool ReplyQueue::later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }

// The earlier of the two fronts; at equal times the one queued first.
bool ReplyQueue::nextInRing() const
{
    return heap_.empty() || (!inOrder_.empty() && later(heap_.front(), inOrder_.front()));
}

const ReplyQueue::Entry& ReplyQueue::next() const { return nextInRing() ? inOrder_.front() : heap_.front(); }

std::size_t ReplyQueue::size() const { return inOrder_.size() + heap_.size(); }

void ReplyQueue::freePopped()
{
    if (poppedSlot_) {
        freeSlots_.push_back(*poppedSlot_);
        poppedSlot_.reset();
    }
}

bool ReplyQueue::push(Clock::time_point due, const Reply& reply)
{
    if (size() == kCapacity) {
        ++dropped_;
        return false;
    }
    freePopped();
    std::size_t slot = slots_.size();
    if (freeSlots_.empty()) {
        slots_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    store(reply, slots_[slot]);
    const Entry entry{due, nextOrder_++, slot};
    // With dues 10, 30, 20 the ring gets 10 and 30 and the heap 20, so the ring stays sorted and
    // its front is its earliest.
    if (inOrder_.empty() || inOrder_.back().due <= due) {
        inOrder_.push(entry);
    } else {
        heap_.push_back(entry);
        std::push_heap(heap_.begin(), heap_.end(), later);
    }
    return true;
}

const Reply* ReplyQueue::popDue(Clock::time_point now)
{
    freePopped();
    if (empty() || next().due > now)
        return nullptr;
    if (nextInRing()) {
        poppedSlot_ = inOrder_.front().slot;
        inOrder_.pop();
    } else {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        poppedSlot_ = heap_.back().slot;
        heap_.pop_back();
    }
    return &slots_[*poppedSlot_];
}

} // namespace vel::sim
