#include "ui/session_record.h"

#include <algorithm>
#include <ctime>

namespace vel {
namespace {

QString limitReason(const SessionRecord::SizeLimit& limit)
{
    return QStringLiteral("the file reached its size limit of %1").arg(QString::fromLatin1(limit.text));
}

} // namespace

std::string SessionStoppedLine(const QString& reason) { return "ERROR - Session log stopped: " + reason.toStdString(); }

SessionRecord::SessionRecord(std::unique_ptr<QFile> file, std::function<void(const QString&)> onWriteError,
                             SizeLimit sizeLimit)
    : path_(file->fileName()), file_(std::move(file)), onWriteError_(std::move(onWriteError)), sizeLimit_(sizeLimit)
{
    writer_ = std::thread([this] { writeLoop(); });
}

SessionRecord::~SessionRecord()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void SessionRecord::appendTimestamp(std::string& out)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const std::int64_t second = milliseconds / 1000;
    if (second != stampedSecond_) {
        stampedSecond_ = second;
        const std::time_t t = static_cast<std::time_t>(second);
        std::tm local{};
        ::localtime_r(&t, &local);
        std::strftime(secondText_, sizeof secondText_, "%Y-%m-%d %H:%M:%S", &local);
    }
    const auto fraction = static_cast<int>(milliseconds % 1000);
    out += secondText_;
    out += '.';
    out += static_cast<char>('0' + fraction / 100);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
    out += ' ';
}

void SessionRecord::append(std::string_view entry)
{
    if (failed_.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(mutex_);
    appendTimestamp(pending_);
    pending_ += entry;
    pending_ += '\n';
}

void SessionRecord::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++flushesAsked_;
    wake_.notify_one();
    written_.wait(lock, [&] { return flushesDone_ >= ticket; });
}

QString SessionRecord::saveTo(const QString& path)
{
    flush();
    if (QFile::exists(path) && !QFile::remove(path))
        return QStringLiteral("cannot replace %1").arg(path);
    QFile source(path_);
    if (!source.copy(path))
        return QStringLiteral("cannot copy %1 to %2: %3").arg(path_, path, source.errorString());
    return {};
}

void SessionRecord::cutAtSizeLimit(std::string& writing)
{
    const std::size_t room = static_cast<std::size_t>(sizeLimit_.bytes - std::min(bytesWritten_, sizeLimit_.bytes));
    const std::size_t lastLineEnd = room == 0 ? std::string::npos : writing.rfind('\n', room - 1);
    writing.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    const std::lock_guard lock(mutex_);
    appendTimestamp(writing);
    writing += SessionStoppedLine(limitReason(sizeLimit_));
    writing += '\n';
}

void SessionRecord::fail(const QString& reason)
{
    failed_ = true;
    QMetaObject::invokeMethod(
        &owningThread_, [this, reason] { onWriteError_(reason); }, Qt::QueuedConnection);
}

void SessionRecord::writeLoop()
{
    std::string writing;
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kFlushInterval, [&] { return closing_ || flushesAsked_ > flushesDone_; });
        writing.swap(pending_);
        const std::uint64_t ticket = flushesAsked_;
        const bool closing = closing_;
        lock.unlock();

        if (!writing.empty() && !failed_) {
            const bool full = bytesWritten_ + writing.size() > sizeLimit_.bytes;
            if (full)
                cutAtSizeLimit(writing);
            const auto size = static_cast<qint64>(writing.size());
            if (file_->write(writing.data(), size) != size || !file_->flush())
                fail(QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString()));
            else if (full)
                fail(limitReason(sizeLimit_));
            bytesWritten_ += writing.size();
        }
        writing.clear();

        lock.lock();
        flushesDone_ = ticket;
        lock.unlock();
        written_.notify_all();
        if (closing)
            return;
    }
}

} // namespace vel
