#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vel {

// The most a file may grow to.
struct FileSizeLimit {
    std::uint64_t bytes;
    // The limit as a report names it ("64 MiB").
    const char* text;
};

// A file written by a thread of its own, so that no thread that produces its
// content ever waits for the disk.  Producers queue whole pieces (a log line,
// a captured datagram); the thread writes the queue to the file descriptor
// every `interval`, sooner when the queue is half full or a flush is asked.
//
// The writing ends once, with one report: at the first write error, or at
// the first piece that would take the file past its size limit (the pieces
// before it are written, then the optional last piece, which may pass the
// limit).  A write error never leaves part of a piece at the end of the file:
// the file is cut back to the last whole piece where it can be.
class BackgroundFileWriter {
public:
    enum class StopCause { WriteError, SizeLimit };
    // `reason` is the system's reason for a write error ("No space left on
    // device"), empty at the size limit.  Called once, on the writer's thread.
    using StopReport = std::function<void(StopCause cause, const std::string& reason)>;

    static constexpr std::size_t kUnboundedQueue = std::numeric_limits<std::size_t>::max();

    struct Settings {
        std::chrono::milliseconds interval;
        // Queued bytes at which a further piece is left out (and counted).
        std::size_t queueCapacity = kUnboundedQueue;
        std::optional<FileSizeLimit> sizeLimit;
        // The piece written after the last one that fitted under the limit.
        std::function<std::string()> lastPiece;
    };

    // Writes to `fd` from its current offset; the descriptor stays the
    // caller's, open until the writer is destroyed.
    BackgroundFileWriter(int fd, Settings settings, StopReport report);
    // Writes what is queued.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Queues one piece: `fill(queue)` appends it to the string it is given.
    // False when the piece was left out: the writing has ended (or ends at
    // this piece), or the queue is full.
    template <std::invocable<std::string&> Fill> bool append(Fill&& fill)
    {
        if (stopped_.load(std::memory_order_relaxed))
            return false;
        std::unique_lock lock(mutex_);
        if (ending_)
            return false;
        if (pending_.size() >= settings_.queueCapacity) {
            ++leftOut_;
            return false;
        }
        const std::size_t start = pending_.size();
        fill(pending_);
        return accept(start, lock);
    }
    bool append(std::string_view piece)
    {
        return append([&](std::string& queue) { queue += piece; });
    }

    // Writes out what has been queued and waits until it is written.
    void flush();

    // Pieces left out for want of room in the queue.
    std::uint64_t leftOut();
    // Whether the writing has ended.
    bool stopped() const { return stopped_; }

private:
    bool accept(std::size_t start, std::unique_lock<std::mutex>& lock);
    void writeLoop();
    void writeBatch(const std::string& batch, const std::vector<std::size_t>& pieceEnds, bool atLimit);
    // Writes `data`, whose pieces end at `pieceEnds`.  At an error: cuts the
    // file back to its last whole piece, stops the writing, returns false.
    bool writePieces(std::string_view data, const std::vector<std::size_t>& pieceEnds);
    // The bytes of `data` written; stops at the first error, leaving errno.
    std::size_t writeAll(std::string_view data);
    void stop(StopCause cause, const std::string& reason);

    const int fd_;
    const Settings settings_;
    const StopReport report_;
    std::uint64_t fileEnd_; // of the writer thread: where its next byte goes
    std::atomic<bool> stopped_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::string pending_;
    // Where each queued piece ends in `pending_`.
    std::vector<std::size_t> pieceEnds_;
    std::uint64_t accepted_ = 0; // bytes of every piece accepted
    std::uint64_t leftOut_ = 0;
    std::uint64_t flushesAsked_ = 0;
    std::uint64_t flushesDone_ = 0;
    bool ending_ = false; // a piece found the size limit
    bool closing_ = false;

    std::thread writer_;
};

} // namespace vel
