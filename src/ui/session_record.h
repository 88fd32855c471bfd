#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "file_writer/background_file_writer.h"

namespace vel {

// The log entry that says a running record stopped, and why.
std::string SessionStoppedLine(const QString& reason);

// The date and time to the millisecond that begins each line of the record,
// the formatted second kept for the next line.
class LineStamp {
public:
    void appendTo(std::string& out);

private:
    std::int64_t second_ = -1;
    char secondText_[24] = {};
};

// The session's record on disk: every log entry, each on a line of its own
// behind its local time to the millisecond.  Appending copies the entry into
// the queue of a background file writer, which writes it out every
// `kFlushInterval` and when the record closes, so a slow disk never holds up
// the window.  The first write error is reported once (through
// `onWriteError`, on the thread that made the record, with the system's
// reason) and ends the writing; the file then ends with a whole line.  A
// record stops at its size limit in the same way, its last line saying so.
class SessionRecord {
public:
    static constexpr auto kFlushInterval = std::chrono::milliseconds(250);

    using SizeLimit = FileSizeLimit;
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
    void stopped(BackgroundFileWriter::StopCause cause, const std::string& reason);

    const QString path_;
    std::unique_ptr<QFile> file_;
    std::function<void(const QString&)> onWriteError_;
    const SizeLimit sizeLimit_;
    // Lives on the thread that made the record: the error report is run there.
    QObject owningThread_;
    LineStamp stamp_; // of the thread that appends, under the writer's queue
    // Last, so that it stops before what it writes with goes.
    std::unique_ptr<BackgroundFileWriter> writer_;
};

} // namespace vel
