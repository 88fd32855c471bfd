#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/wire.h"

namespace vel::ctl {

using RecordBytes = std::span<const std::uint8_t, wire::kRecordSize>;

// A firmware file as the units receive it: one 24-byte record per read of 24
// bytes.  The record buffer is reused from read to read, so a short last
// read keeps the previous record's tail behind its new bytes (zeros when the
// file is shorter than one record); the units expect exactly that.  Built
// once before a run, so sending a record copies bytes and nothing more.
class RecordImage {
public:
    explicit RecordImage(std::span<const std::uint8_t> file);

    std::size_t size() const { return bytes_.size() / wire::kRecordSize; }
    bool empty() const { return bytes_.empty(); }
    RecordBytes record(std::size_t index) const
    {
        return RecordBytes(bytes_.data() + index * wire::kRecordSize, wire::kRecordSize);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads a firmware file whole.  Throws Failure (Io) when it cannot be read
// or is empty.
RecordImage LoadRecordImage(const std::string& path);

} // namespace vel::ctl
