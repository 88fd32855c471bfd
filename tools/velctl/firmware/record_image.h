#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "firmware/record_source.h"

namespace vel::ctl {

// Records made from bytes in memory, any of them at any time: for driving
// streams without a file.  A run reads its file as it goes (FileRecords).
class RecordImage final : public RecordSource {
public:
    explicit RecordImage(std::span<const std::uint8_t> file);

    std::size_t size() const override { return bytes_.size() / wire::kRecordSize; }
    bool empty() const { return bytes_.empty(); }
    RecordBytes record(std::size_t index) override
    {
        return RecordBytes(bytes_.data() + index * wire::kRecordSize, wire::kRecordSize);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace vel::ctl
