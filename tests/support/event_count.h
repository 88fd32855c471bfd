#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// Counts events that happen on other threads, so that a test can wait for
// them without spinning.
class EventCount {
public:
    void add()
    {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }

    // True once `count` events have happened; false when `within` passes first.
    bool waitFor(std::size_t count, std::chrono::milliseconds within)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t count_ = 0;
};
