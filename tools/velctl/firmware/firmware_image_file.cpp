/*
 * Opens a firmware file, hashes it once from start to end, and then serves it to readers in
 * records of fixed size. FirmwareImageFile owns the descriptor and reads at explicit offsets, so
 * several FileRecords can share it, each with its own offset, buffer and running hash. A
 * FileRecords goes through the file in order, and matchesFile() compares what it read with the
 * digest taken at opening. The file object must outlive its readers, which keep a reference to it.
 */
#include "firmware/firmware_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

// A multiple of the record size, so that records seldom straddle two reads.
constexpr std::size_t kChunk = 2730 * wire::kRecordSize; // 64 KiB less 16 bytes
// The least a reader of many buffers: one read a unit every 170 records.
constexpr std::size_t kSmallestChunk = 170 * wire::kRecordSize;

#ifdef _WIN32
// Windows has no FIFOs to wait on at opening and no pread: a seek and a read
// serve, velctl reading the file from one thread.
constexpr int kOpenFlags = O_RDONLY | O_BINARY | O_NOINHERIT;

long long readAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset)
{
    // Moves the descriptor's own position, which is harmless because each read seeks first, but
    // two threads must not do this at once.
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0)
        return -1;
    // _read returns an int, so the size is capped at INT_MAX; read() loops for the remainder.
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}
#else
// Without O_NONBLOCK opening a FIFO would wait for a writer.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

ssize_t readAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset)
{
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}
#endif

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
#ifdef S_ISSOCK
    if (S_ISSOCK(mode))
        return "a socket";
#endif
    return "not a regular file";
}

} // namespace

FirmwareImageFile::FirmwareImageFile(std::string path) : path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), kOpenFlags);
    if (fd_ < 0)
        throw Failure(ExitCode::Io, "cannot open firmware file " + path_ + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        ::close(fd_);
        throw Failure(ExitCode::Io, "cannot read firmware file " + path_ + ": " + std::strerror(errno));
    }
    // Reading at offsets, and reading the same bytes again later, needs a regular file; a FIFO,
    // for one, allows neither.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd_);
        throw Failure(ExitCode::Io,
                      "firmware file " + path_ + " is " + kindOf(status.st_mode) + ", not a regular file");
    }
    Sha256 hash;
    std::vector<std::uint8_t> buffer(kChunk);
    // bytes_ serves as the next offset while it adds up the length, so it holds the file's size
    // when a read returns 0.
    for (std::size_t n; (n = read(bytes_, buffer.data(), buffer.size())) > 0; bytes_ += n)
        hash.update(std::span(buffer.data(), n));
    sha256_ = hash.hex();
    if (bytes_ == 0) {
        ::close(fd_);
        throw Failure(ExitCode::Io, "firmware file " + path_ + " is empty");
    }
}

FirmwareImageFile::~FirmwareImageFile() { ::close(fd_); }

// The number of bytes missing from the last record and where they come from; none when the file
// ends on a record boundary. With records of 24 bytes, a file of 100 leaves 4 in the last one, so
// 20 are filled from the previous record's tail; a file of 10 has no previous record, and its 14
// are zeros.
std::optional<RecordFill> FirmwareImageFile::lastRecordFill() const
{
    const std::size_t used = static_cast<std::size_t>(bytes_ % wire::kRecordSize);
    if (used == 0)
        return std::nullopt;
    return RecordFill{wire::kRecordSize - used,
                      records() > 1 ? RecordFill::Source::PreviousTail : RecordFill::Source::Zeros};
}

// Loops over short reads, so a result below `size` means that the file ended there.
std::size_t FirmwareImageFile::read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const auto n = readAt(fd_, buffer + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure(ExitCode::Io, "cannot read firmware file " + path_ + ": " + std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Readers share about one kChunk between them, each share rounded down to whole records: 4 readers
// get 65520 / 4 = 16380, rounded to 16368 bytes. From 16 readers on, each gets the 4080 of
// kSmallestChunk. A count of 0 is taken as 1, which avoids a division by zero.
FileRecords::FileRecords(const FirmwareImageFile& file, std::size_t readers)
    : file_(file), buffer_(std::max(kSmallestChunk,
                                    kChunk / std::max<std::size_t>(readers, 1) / wire::kRecordSize * wire::kRecordSize))
{
}

std::size_t FileRecords::take(std::uint8_t* out, std::size_t count)
{
    std::size_t taken = 0;
    while (taken < count) {
        // Refilled only once every buffered byte is used, so nothing is skipped when a request
        // spans two reads.
        if (used_ == buffered_) {
            buffered_ = file_.read(offset_, buffer_.data(), buffer_.size());
            offset_ += buffered_;
            used_ = 0;
            if (buffered_ == 0)
                break;
        }
        const std::size_t n = std::min(count - taken, buffered_ - used_);
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(used_), n, out + taken);
        used_ += n;
        taken += n;
    }
    return taken;
}

// Reads on only when asked for the next record; any other index returns the record read last, so a
// caller may repeat that one but not go further back. The next index must be below size(), as the
// subtraction of `start` is unsigned.
RecordBytes FileRecords::record(std::size_t index)
{
    if (index == read_) {
        const std::uint64_t start = std::uint64_t{read_} * wire::kRecordSize;
        const std::size_t due =
            static_cast<std::size_t>(std::min<std::uint64_t>(wire::kRecordSize, file_.bytes() - start));
        // A short last record overwrites only the front of record_, and the previous record's
        // bytes stay behind it. In a file of 100 bytes, record 4 starts at 96 and takes 4 new
        // bytes, followed by the last 20 of record 3.
        if (take(record_.data(), due) != due)
            throw Failure(ExitCode::Io, "firmware file " + file_.path() + " became shorter during the run");
        // Only bytes from the file are hashed, not the fill, or the digest could not equal the one
        // taken at opening.
        hash_.update(std::span(record_.data(), due));
        ++read_;
    }
    return RecordBytes(record_);
}

// The count is tested first, so the digest is taken only after the last record has been read. A
// difference means that the contents changed after opening, even if the length did not.
bool FileRecords::matchesFile() { return read_ == size() && hash_.hex() == file_.sha256(); }

} // namespace vel::ctl
