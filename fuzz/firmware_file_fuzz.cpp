// The firmware file readers, on any file: velctl's records in memory and as
// read from the file during a run, and the window's record-by-record reader,
// give the same records, those a unit expects (24-byte records, a short last
// read over the previous record's tail); velctl refuses exactly the empty
// file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/firmware_image_file.h"
#include "firmware/record_image.h"
#include "fuzz_invariant.h"
#include "operations/firmware_file.h"
#include "scratch_file.h"
#include "vocabulary/exit_code.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The records a unit receives for a file, written out independently.
Bytes expectedRecords(const std::uint8_t* data, std::size_t size)
{
    Bytes records;
    std::array<std::uint8_t, 24> record{};
    for (std::size_t offset = 0; offset < size; offset += 24) {
        const std::size_t count = std::min<std::size_t>(24, size - offset);
        std::copy_n(data + offset, count, record.begin());
        records.insert(records.end(), record.begin(), record.end());
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScratchFile scratch;
    const std::string& path = scratch.fill(data, size);
    const Bytes expected = expectedRecords(data, size);

    vel::ctl::RecordImage image(std::span<const std::uint8_t>(data, size));
    require(image.size() == expected.size() / 24 && image.empty() == (size == 0), "one record per 24 bytes begun");
    for (std::size_t i = 0; i < image.size(); ++i) {
        const auto record = image.record(i);
        require(std::equal(record.begin(), record.end(), expected.begin() + static_cast<std::ptrdiff_t>(i * 24)),
                "velctl's records are the unit's");
    }

    try {
        const vel::ctl::FirmwareImageFile firmware(path);
        require(size > 0 && firmware.records() == image.size(), "the opened file is the bytes written");
        vel::ctl::FileRecords records(firmware);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto record = records.record(i);
            require(std::equal(record.begin(), record.end(), expected.begin() + static_cast<std::ptrdiff_t>(i * 24)),
                    "velctl's records read during a run are the unit's");
        }
    } catch (const vel::ctl::Failure& failure) {
        require(size == 0 && failure.exit() == vel::ctl::ExitCode::Io, "only an empty file is refused");
    }

    vel::FirmwareFile file;
    require(file.open(path) && file.size() == size, "the window opens the file and knows its size");
    vel::Record record{};
    Bytes read;
    while (file.read(record) > 0)
        read.insert(read.end(), record.begin(), record.end());
    require(read == expected, "the window's records are the unit's");
    return 0;
}
