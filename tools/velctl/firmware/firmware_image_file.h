#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/record_source.h"
#include "firmware/sha256.h"

namespace vel::ctl {

// How the last record of a file whose size is not a multiple of the record
// size is filled out: `bytes` bytes that are not the file's, the previous
// record's tail or zeros.  They go on the wire; the run's byte counts are the file's.
struct RecordFill {
    enum class Source { PreviousTail, Zeros };
    std::size_t bytes;
    Source source;
};

// A firmware file, opened and checked before any traffic: a regular file
// (a FIFO, a device or a directory is refused), not empty, read once for its
// size and SHA-256 hash in bounded memory.  Each unit's run then reads it
// again as it goes (FileRecords).
class FirmwareImageFile {
public:
    // Throws Failure (Io) when it cannot be opened or read, or is no regular
    // file, or is empty.
    explicit FirmwareImageFile(std::string path);
    ~FirmwareImageFile();
    FirmwareImageFile(const FirmwareImageFile&) = delete;
    FirmwareImageFile& operator=(const FirmwareImageFile&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t bytes() const { return bytes_; }
    std::size_t records() const
    {
        return static_cast<std::size_t>((bytes_ + wire::kRecordSize - 1) / wire::kRecordSize);
    }
    const std::string& sha256() const { return sha256_; }
    // None when the size is a multiple of the record size.  The record
    // buffer keeps what it held: the previous record's tail, or zeros when
    // the file is shorter than one record.
    std::optional<RecordFill> lastRecordFill() const;

    // Up to `size` bytes from `offset`; fewer only at the end.  Throws
    // Failure (Io) when the read fails.
    std::size_t read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t bytes_ = 0;
    std::string sha256_;
};

// One unit's records of a firmware file, read as its run asks for them
// through a buffer of its own, and hashed as read, so that a file changed
// during the run is noticed.
class FileRecords final : public RecordSource {
public:
    // `readers`: how many units read the file side by side.  They share
    // 64 KiB of buffer out among them, down to 170 records each, so that
    // the memory of a run of many units does not grow by a file's worth a
    // unit.
    explicit FileRecords(const FirmwareImageFile& file, std::size_t readers = 1);

    std::size_t size() const override { return file_.records(); }
    // Throws Failure (Io) when the file has become shorter.
    RecordBytes record(std::size_t index) override;
    // Whether every record has been read and the bytes hash as the file did
    // when it was opened.
    bool matchesFile();

private:
    std::size_t take(std::uint8_t* out, std::size_t count);

    const FirmwareImageFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffered_ = 0; // bytes in buffer_
    std::size_t used_ = 0;     // of them taken
    std::uint64_t offset_ = 0; // of the file, after the buffered bytes
    std::array<std::uint8_t, wire::kRecordSize> record_{};
    std::size_t read_ = 0; // records read so far
    Sha256 hash_;
};

} // namespace vel::ctl
