/*
 * Reads a firmware file whole and cuts it into records of equal size, laid end to end in one
 * vector. Directories, files that cannot be opened or read and empty files are refused before any
 * record is built.
 */
#include "record_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "exit_code.h"

namespace vel::ctl {

RecordImage::RecordImage(std::span<const std::uint8_t> file)
{
    // Must stay outside the loop, as the padding of a short last record comes from what the
    // previous pass left here.
    std::array<std::uint8_t, wire::kRecordSize> buffer{};
    for (std::size_t offset = 0; offset < file.size(); offset += wire::kRecordSize) {
        // A file of 50 bytes makes three records. The last takes 2 new bytes, 48 and 49, and keeps
        // bytes 26 to 47 of the file behind them.
        const std::size_t count = std::min(wire::kRecordSize, file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
        bytes_.insert(bytes_.end(), buffer.begin(), buffer.end());
    }
}

RecordImage LoadRecordImage(const std::string& path)
{
    std::error_code error;
    // With the error argument a missing path does not throw here; it fails at the open below.
    if (std::filesystem::is_directory(path, error))
        throw Failure(ExitCode::Io, "cannot read firmware file " + path + ": it is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(ExitCode::Io, "cannot open firmware file " + path + ": " + std::strerror(errno));
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        throw Failure(ExitCode::Io, "cannot read firmware file " + path + ": " + std::strerror(errno));
    // An empty image has no record 0, which a stream sends at its start without looking at the
    // size.
    if (bytes.empty())
        throw Failure(ExitCode::Io, "firmware file " + path + " is empty");
    return RecordImage(bytes);
}

} // namespace vel::ctl
