// Replies waiting for their send time.  Replies due at the same time leave in
// the order they were queued.  Reply buffers are reused, so a steady stream of
// delayed replies allocates nothing once the queue has grown to its working
// size.  At most kCapacity replies wait (about 37 MB): a flood of requests to
// many units with a long delay cannot grow the simulator without bound, and
// what finds the queue full is dropped and counted.
#pragma once

#include "core/endpoint.h"
#include "core/reply.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vel::sim {

class ReplyQueue {
public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 16;

    // False when the queue is full: the reply is dropped and counted.
    bool push(Clock::time_point due, const Reply& reply);
    bool empty() const { return inOrder_.empty() && heap_.empty(); }
    // Replies dropped because the queue was full.
    std::uint64_t dropped() const { return dropped_; }
    Clock::time_point nextDue() const { return next().due; }

    // The earliest reply if it is due at now; valid until the next push or pop.
    const Reply* popDue(Clock::time_point now);

private:
    struct Entry {
        Clock::time_point due;
        std::uint64_t order;
        std::size_t slot;
    };
    // Entries in the order queued, first out first.
    class Ring {
    public:
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        const Entry& front() const { return entries_[head_]; }
        const Entry& back() const { return entries_[(head_ + count_ - 1) & (entries_.size() - 1)]; }
        void push(const Entry& entry);
        void pop();

    private:
        std::vector<Entry> entries_; // a power of two long
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };
    static bool later(const Entry& a, const Entry& b);
    bool nextInRing() const;
    const Entry& next() const;
    std::size_t size() const;
    void freePopped();

    // Most replies wait one delay from arrivals in order, so they come due
    // in the order queued and wait in inOrder_ at a constant cost; a reply
    // due before the last one there waits in the heap.
    Ring inOrder_;
    std::vector<Entry> heap_;
    std::vector<Reply> slots_;
    std::vector<std::size_t> freeSlots_;
    std::optional<std::size_t> poppedSlot_; // freed at the next push or pop
    std::uint64_t nextOrder_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace vel::sim
