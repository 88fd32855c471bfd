/*
 * Keeps deadlines in linked lists threaded through entries_ by index, one list per bucket, with a
 * bitmap of the buckets in use. schedule() and cancel() keep list, bitmap and count_ in step, and
 * earliest() relies on all three. cursor_ is the lower bound from which the search starts;
 * schedule() may pull it back, and a search moves it up to the entry found.
 */
#include "exchange/deadline_wheel.h"

#include <bit>

namespace vel::ctl {

DeadlineWheel::DeadlineWheel(std::size_t size) : entries_(size), buckets_(kBuckets) {}

std::int64_t DeadlineWheel::tickOf(TimePoint deadline)
{
    // Floor rounds down on both sides of the epoch, so a later deadline never gets a smaller tick.
    return std::chrono::floor<std::chrono::milliseconds>(deadline.time_since_epoch()).count();
}

void DeadlineWheel::occupy(std::size_t bucket, bool occupied)
{
    const std::uint64_t bit = std::uint64_t{1} << (bucket % 64);
    if (occupied)
        occupied_[bucket / 64] |= bit;
    else
        occupied_[bucket / 64] &= ~bit;
}

void DeadlineWheel::schedule(std::size_t index, TimePoint deadline)
{
    // Unlinks the entry by its old tick, so this must come before the tick is overwritten; it also
    // keeps count_ right when an entry is rescheduled.
    cancel(index);
    Entry& entry = entries_[index];
    entry.deadline = deadline;
    entry.tick = tickOf(deadline);
    entry.scheduled = true;
    // On an empty wheel the old cursor bounds nothing, so it jumps to the new tick; otherwise it
    // only moves back.
    cursor_ = count_ == 0 ? entry.tick : std::min(cursor_, entry.tick);
    ++count_;

    const std::size_t bucketIndex = bucketOf(entry.tick);
    Bucket& bucket = buckets_[bucketIndex];
    // After the last entry not later than this one: equal deadlines keep
    // the order they were set in.
    std::int32_t before = bucket.tail;
    // Walks back from the tail: with 5.2 ms and 5.7 ms in the bucket, 5.4 ms passes 5.7 and is
    // linked after 5.2.
    while (before != kNone && entries_[static_cast<std::size_t>(before)].deadline > deadline)
        before = entries_[static_cast<std::size_t>(before)].previous;
    const auto self = static_cast<std::int32_t>(index);
    entry.previous = before;
    entry.next = before == kNone ? bucket.head : entries_[static_cast<std::size_t>(before)].next;
    (before == kNone ? bucket.head : entries_[static_cast<std::size_t>(before)].next) = self;
    (entry.next == kNone ? bucket.tail : entries_[static_cast<std::size_t>(entry.next)].previous) = self;
    occupy(bucketIndex, true);
}

void DeadlineWheel::cancel(std::size_t index)
{
    Entry& entry = entries_[index];
    if (!entry.scheduled)
        return;
    const std::size_t bucketIndex = bucketOf(entry.tick);
    Bucket& bucket = buckets_[bucketIndex];
    (entry.previous == kNone ? bucket.head : entries_[static_cast<std::size_t>(entry.previous)].next) = entry.next;
    (entry.next == kNone ? bucket.tail : entries_[static_cast<std::size_t>(entry.next)].previous) = entry.previous;
    entry.scheduled = false;
    --count_;
    if (bucket.head == kNone)
        occupy(bucketIndex, false);
}

std::optional<std::size_t> DeadlineWheel::earliest()
{
    if (count_ == 0)
        return std::nullopt;
    // The occupied buckets from the cursor's on, once round the wheel; the
    // first whose earliest entry falls in this lap holds the earliest of all.
    const std::size_t start = bucketOf(cursor_);
    std::size_t scanned = 0;
    while (scanned < kBuckets) {
        const std::size_t bucket = (start + scanned) & (kBuckets - 1);
        const std::uint64_t bits = occupied_[bucket / 64] >> (bucket % 64);
        if (bits == 0) {
            // Skips to the next word of the bitmap: from bucket 70, an empty remainder advances
            // the scan by 58, to bucket 128.
            scanned += 64 - bucket % 64;
            continue;
        }
        scanned += static_cast<std::size_t>(std::countr_zero(bits));
        if (scanned >= kBuckets)
            break;
        const std::int64_t tick = cursor_ + static_cast<std::int64_t>(scanned);
        const auto head = static_cast<std::size_t>(buckets_[bucketOf(tick)].head);
        // A bucket also holds ticks whole laps apart, so its head must match exactly. With the
        // cursor at 100, an entry at tick 16500 sits in bucket 116 but is passed over, as 16500 is
        // not 116.
        if (entries_[head].tick == tick) {
            cursor_ = tick;
            return head;
        }
        ++scanned;
    }
    return earliestBeyondLap();
}

// Every entry is a lap or more ahead of the cursor: the earliest of the
// buckets' first entries.
std::optional<std::size_t> DeadlineWheel::earliestBeyondLap()
{
    std::optional<std::size_t> earliest;
    for (const Bucket& bucket : buckets_) {
        if (bucket.head == kNone)
            continue;
        const auto head = static_cast<std::size_t>(bucket.head);
        if (!earliest || entries_[head].deadline < entries_[*earliest].deadline)
            earliest = head;
    }
    // Needs at least one entry, which earliest() has checked. Moving the cursor here lets the next
    // search find this entry at its first step.
    cursor_ = entries_[*earliest].tick;
    return earliest;
}

} // namespace vel::ctl
