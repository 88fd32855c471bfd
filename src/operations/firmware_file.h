#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "protocol/wire.h"

namespace vel {

using Record = std::array<std::uint8_t, wire::kRecordSize>;

// The firmware file, read from the start as plain bytes, one record at a time.
class FirmwareFile {
public:
    FirmwareFile() = default;
    ~FirmwareFile() { close(); }
    FirmwareFile(const FirmwareFile&) = delete;
    FirmwareFile& operator=(const FirmwareFile&) = delete;

    // False when the file cannot be opened for reading (an empty name never
    // can: it would otherwise mean standard input).
    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    void close();

    // Reads up to one record's worth of bytes over the front of `record` and
    // returns how many were read, 0 at the end of the file.  Bytes past those
    // read keep their earlier content.  Throws std::runtime_error on a read
    // error.
    std::size_t read(Record& record);

    // Size in bytes when the file was opened.
    std::uint64_t size() const { return size_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::uint64_t size_ = 0;
};

} // namespace vel
