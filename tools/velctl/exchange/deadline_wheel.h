#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/clock.h"

namespace vel::ctl {

// The deadlines of a fixed set of entries (0 to size - 1), at most one each,
// kept in buckets of one millisecond each on a wheel of kBuckets: scheduling,
// cancelling and finding the earliest cost the same however many entries
// there are.  A bucket keeps its entries in deadline order; as deadlines are
// mostly set a fixed time after the present, an entry is nearly always added
// at its bucket's end.  Entries a lap or more ahead share the buckets and are
// found by a scan of the wheel only when no nearer entry is left.  Nothing is
// allocated after construction.
class DeadlineWheel {
public:
    explicit DeadlineWheel(std::size_t size);

    // Sets entry `index`'s deadline, replacing any earlier one.
    void schedule(std::size_t index, TimePoint deadline);
    // Entry `index` has no deadline any more.
    void cancel(std::size_t index);
    // The entry with the earliest deadline (the first scheduled of equal
    // ones); none when no entry has a deadline.
    std::optional<std::size_t> earliest();
    TimePoint deadlineOf(std::size_t index) const { return entries_[index].deadline; }

private:
    static constexpr std::size_t kBuckets = std::size_t{1} << 14;
    static constexpr std::size_t kWords = kBuckets / 64;
    static constexpr std::int32_t kNone = -1;

    struct Entry {
        TimePoint deadline{};
        std::int64_t tick = 0;
        std::int32_t previous = kNone;
        std::int32_t next = kNone;
        bool scheduled = false;
    };
    struct Bucket {
        std::int32_t head = kNone;
        std::int32_t tail = kNone;
    };

    static std::int64_t tickOf(TimePoint deadline);
    static std::size_t bucketOf(std::int64_t tick) { return static_cast<std::size_t>(tick) & (kBuckets - 1); }
    void occupy(std::size_t bucket, bool occupied);
    std::optional<std::size_t> earliestBeyondLap();

    std::vector<Entry> entries_;
    std::vector<Bucket> buckets_;
    std::array<std::uint64_t, kWords> occupied_{};
    std::size_t count_ = 0;
    // No entry's tick is below it.
    std::int64_t cursor_ = 0;
};

} // namespace vel::ctl
