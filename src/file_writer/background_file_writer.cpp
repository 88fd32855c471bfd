/*
 * Moves pieces from producer threads to a descriptor through one string. Producers add to pending_
 * under mutex_; the writer thread swaps that string out under the lock and writes with the lock
 * released, so a producer never waits for a write. A producer finds the size limit and sets
 * ending_, but the writer thread acts on it, which keeps the file position and the report on one
 * thread.
 */
#include "file_writer/background_file_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vel {

BackgroundFileWriter::BackgroundFileWriter(int fd, Settings settings, StopReport report)
    : fd_(fd), settings_(std::move(settings)), report_(std::move(report))
{
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    // A pipe has no offset and counts from 0; the value serves only to cut the file, which fails
    // on a pipe anyway.
    fileEnd_ = offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
    writer_ = std::thread([this] { writeLoop(); });
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

bool BackgroundFileWriter::accept(std::size_t start, std::unique_lock<std::mutex>& lock)
{
    const std::size_t size = pending_.size() - start;
    if (settings_.sizeLimit && accepted_ + size > settings_.sizeLimit->bytes) {
        // The piece is already in the queue, so it is taken back out. With a limit of 100 and 90
        // accepted, 10 bytes fit and 11 end the writing.
        pending_.resize(start);
        ending_ = true;
        lock.unlock();
        wake_.notify_one();
        return false;
    }
    accepted_ += size;
    pieceEnds_.push_back(pending_.size());
    const std::size_t half = settings_.queueCapacity / 2;
    // Only the piece that crosses the half wakes the writer: at a capacity of 1000, growing from
    // 480 to 510 does, from 510 to 530 does not.
    const bool wake = start < half && pending_.size() >= half;
    lock.unlock();
    if (wake)
        wake_.notify_one();
    return true;
}

void BackgroundFileWriter::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++flushesAsked_;
    wake_.notify_one();
    // One round may answer several flushes, hence a comparison with the ticket rather than
    // equality.
    written_.wait(lock, [&] { return flushesDone_ >= ticket; });
}

std::uint64_t BackgroundFileWriter::leftOut()
{
    const std::lock_guard lock(mutex_);
    return leftOut_;
}

void BackgroundFileWriter::writeLoop()
{
    std::string batch;
    std::vector<std::size_t> pieceEnds;
    const std::size_t half = settings_.queueCapacity / 2;
    std::unique_lock lock(mutex_);
    for (bool last = false; !last;) {
        wake_.wait_for(lock, settings_.interval, [&] {
            // ending_ is never reset; without the test of stopped_ the loop would spin once the
            // limit had been handled.
            return closing_ || flushesAsked_ > flushesDone_ || pending_.size() >= half || (ending_ && !stopped_);
        });
        // Read under the same lock as the swap, so the last round takes everything queued before
        // closing.
        last = closing_;
        batch.swap(pending_);
        pieceEnds.swap(pieceEnds_);
        // A flush asked during the write gets a higher number and waits for the next round, which
        // holds its pieces.
        const std::uint64_t ticket = flushesAsked_;
        const bool atLimit = ending_;
        lock.unlock();
        // Once stopped, batches are dropped, yet the round still completes so that flush returns.
        if (!stopped_ && (!batch.empty() || atLimit))
            writeBatch(batch, pieceEnds, atLimit);
        batch.clear();
        pieceEnds.clear();
        lock.lock();
        flushesDone_ = ticket;
        written_.notify_all();
    }
}

void BackgroundFileWriter::writeBatch(const std::string& batch, const std::vector<std::size_t>& pieceEnds, bool atLimit)
{
    if (!writePieces(batch, pieceEnds) || !atLimit)
        return;
    if (settings_.lastPiece) {
        const std::string piece = settings_.lastPiece();
        if (!writePieces(piece, {piece.size()}))
            return;
    }
    stop(StopCause::SizeLimit, {});
}

bool BackgroundFileWriter::writePieces(std::string_view data, const std::vector<std::size_t>& pieceEnds)
{
    std::size_t done = writeAll(data);
    if (done == data.size()) {
        fileEnd_ += done;
        return true;
    }
    // Taken before ftruncate, which may change errno.
    const std::string reason = std::strerror(errno);
    // With pieces ending at 10, 25 and 40 and 30 bytes written, this finds 40, so the file is cut
    // after 25.
    const auto after = std::upper_bound(pieceEnds.begin(), pieceEnds.end(), done);
    const std::size_t whole = after == pieceEnds.begin() ? 0 : *std::prev(after);
    // A device or a pipe cannot be cut: it keeps what reached it.
    if (whole < done && ::ftruncate(fd_, static_cast<off_t>(fileEnd_ + whole)) == 0)
        done = whole;
    fileEnd_ += done;
    stop(StopCause::WriteError, reason);
    return false;
}

std::size_t BackgroundFileWriter::writeAll(std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, and the caller needs a reason to report.
            if (n == 0)
                errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void BackgroundFileWriter::stop(StopCause cause, const std::string& reason)
{
    // Set before the report, so append already refuses pieces while the report runs.
    stopped_ = true;
    report_(cause, reason);
}

} // namespace vel
