#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vel {

// The log entry that says a running record stopped, and why.
std::string SessionStoppedLine(const QString& reason);

// The session's record on disk: every log entry, each on a line of its own
// behind its local time to the millisecond.  Appending copies the entry into
// a buffer; a thread of its own writes the buffer out every
// `kFlushInterval` and when the record closes, so a slow disk never holds up
// the window.  The first write error is reported once (through
// `onWriteError`, on the thread that made the record) and ends the writing.
// A record stops at its size limit in the same way, its last line saying so.
class SessionRecord {
public:
    static constexpr auto kFlushInterval = std::chrono::milliseconds(250);

    struct SizeLimit {
        std::uint64_t bytes;
        // The limit as the record's last line names it.
        const char* text;
    };
    // Far more than a service session logs; a flood of stray datagrams
    // (about 2.7 MB a second of entries) reaches it in under half a minute
    // instead of filling the disk.
    static constexpr SizeLimit kSizeLimit{64ull << 20, "64 MiB"};

    // `file` is open for writing; `onWriteError` gets the reason the writing
    // ended.
    SessionRecord(std::unique_ptr<QFile> file, std::function<void(const QString&)> onWriteError,
                  SizeLimit sizeLimit = kSizeLimit);
    ~SessionRecord();
    SessionRecord(const SessionRecord&) = delete;
    SessionRecord& operator=(const SessionRecord&) = delete;

    void append(std::string_view entry);

    // Writes out what has been appended and waits until it is on disk.
    void flush();

    // The whole session so far copied to `path` (replaced if it exists); an
    // empty text, or why it could not be saved.
    QString saveTo(const QString& path);

    const QString& path() const { return path_; }

private:
    void writeLoop();
    void appendTimestamp(std::string& out);
    // The part of `writing` that fits under the size limit, whole lines
    // only, and the line that says the record stops there.
    void cutAtSizeLimit(std::string& writing);
    void fail(const QString& reason);

    const QString path_;
    std::unique_ptr<QFile> file_;
    std::function<void(const QString&)> onWriteError_;
    const SizeLimit sizeLimit_;
    std::uint64_t bytesWritten_ = 0; // of the writer thread
    // Lives on the thread that made the record: the error report is run there.
    QObject owningThread_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::string pending_;
    std::uint64_t flushesAsked_ = 0;
    std::uint64_t flushesDone_ = 0;
    bool closing_ = false;
    std::atomic<bool> failed_{false};

    // The formatted date and time of the last second stamped.
    std::int64_t stampedSecond_ = -1;
    char secondText_[24] = {};

    std::thread writer_;
};

} // namespace vel
