/*
 * Writes a session's entries to its file, each stamped with the local time to the millisecond.
 * `append` builds the line in the queue of a `BackgroundFileWriter`, which works on the file's
 * handle and is given the size limit and the closing line that goes with it. When the writer
 * reports a stop, `stopped` turns the cause into text and hands it to `onWriteError_` through the
 * event loop of the thread `owningThread_` lives in.
 */
#include "ui/session_record.h"

#include <ctime>

namespace vel {
namespace {

QString limitReason(const SessionRecord::SizeLimit& limit)
{
    return QStringLiteral("the file reached its size limit of %1").arg(QString::fromLatin1(limit.text));
}

} // namespace

std::string SessionStoppedLine(const QString& reason) { return "ERROR - Session log stopped: " + reason.toStdString(); }

void LineStamp::appendTo(std::string& out)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const std::int64_t second = milliseconds / 1000;
    // The date and time text is rebuilt only when the second changes; further lines within that
    // second reuse it.
    if (second != second_) {
        second_ = second;
        const std::time_t t = static_cast<std::time_t>(second);
        std::tm local{};
        ::localtime_r(&t, &local);
        std::strftime(secondText_, sizeof secondText_, "%Y-%m-%d %H:%M:%S", &local);
    }
    const auto fraction = static_cast<int>(milliseconds % 1000);
    out += secondText_;
    out += '.';
    // Padded to three digits: 47 gives 0, 4, 7.
    out += static_cast<char>('0' + fraction / 100);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
    out += ' ';
}

// `path_` reads the name before `file_` takes the file over, so the class must declare it first.
SessionRecord::SessionRecord(std::unique_ptr<QFile> file, std::function<void(const QString&)> onWriteError,
                             SizeLimit sizeLimit)
    : path_(file->fileName()), file_(std::move(file)), onWriteError_(std::move(onWriteError)), sizeLimit_(sizeLimit)
{
    // The line that ends a record at its limit, beyond it.
    auto lastLine = [this] {
        std::string line;
        // A fresh stamp, so that `stamp_`, which `append` changes, is left alone.
        LineStamp().appendTo(line);
        line += SessionStoppedLine(limitReason(sizeLimit_));
        line += '\n';
        return line;
    };
    BackgroundFileWriter::Settings settings{kFlushInterval, BackgroundFileWriter::kUnboundedQueue, sizeLimit_,
                                            std::move(lastLine)};
    writer_ = std::make_unique<BackgroundFileWriter>(
        file_->handle(), std::move(settings),
        [this](BackgroundFileWriter::StopCause cause, const std::string& reason) { stopped(cause, reason); });
}

SessionRecord::~SessionRecord() = default;

void SessionRecord::append(std::string_view entry)
{
    writer_->append([&](std::string& queue) {
        stamp_.appendTo(queue);
        queue += entry;
        queue += '\n';
    });
}

void SessionRecord::flush() { writer_->flush(); }

QString SessionRecord::saveTo(const QString& path)
{
    flush();
    // `QFile::copy` does not overwrite, so an existing file has to go first.
    if (QFile::exists(path) && !QFile::remove(path))
        return QStringLiteral("cannot replace %1").arg(path);
    QFile source(path_);
    if (!source.copy(path))
        return QStringLiteral("cannot copy %1 to %2: %3").arg(path_, path, source.errorString());
    return {};
}

void SessionRecord::stopped(BackgroundFileWriter::StopCause cause, const std::string& reason)
{
    const QString text = cause == BackgroundFileWriter::StopCause::WriteError
                             ? QStringLiteral("cannot write %1: %2").arg(path_, QString::fromLocal8Bit(reason))
                             : limitReason(sizeLimit_);
    // The text is captured by value, as the queued call runs after this method has returned.
    QMetaObject::invokeMethod(
        &owningThread_, [this, text] { onWriteError_(text); }, Qt::QueuedConnection);
}

} // namespace vel
