#include "ui/session_record.h"

#include <ctime>

namespace vel {

SessionRecord::SessionRecord(std::unique_ptr<QFile> file, std::function<void(const QString&)> onWriteError)
    : path_(file->fileName()), file_(std::move(file)), onWriteError_(std::move(onWriteError))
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

void SessionRecord::appendTimestamp()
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
    pending_ += secondText_;
    pending_ += '.';
    pending_ += static_cast<char>('0' + fraction / 100);
    pending_ += static_cast<char>('0' + fraction / 10 % 10);
    pending_ += static_cast<char>('0' + fraction % 10);
    pending_ += ' ';
}

void SessionRecord::append(std::string_view entry)
{
    if (failed_.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(mutex_);
    appendTimestamp();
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
            const auto size = static_cast<qint64>(writing.size());
            if (file_->write(writing.data(), size) != size || !file_->flush()) {
                failed_ = true;
                const QString reason = QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString());
                QMetaObject::invokeMethod(
                    &owningThread_, [this, reason] { onWriteError_(reason); }, Qt::QueuedConnection);
            }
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
