#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// A file dropped on the window passes what the File dialog's filter passes:
// a name ending in ".cry" in any letter case; and an empty file has nothing
// to load.  The log line that refuses `path` of `size` bytes, or none.
std::optional<std::string> DropRefusal(const std::string& path, std::uint64_t size);

// The warning for a file whose size is not a multiple of the record size:
// its last record goes out filled with bytes that are not the file's.  None
// when the size is a multiple.
std::optional<std::string> RecordFillWarning(const std::string& path, std::uint64_t size);

} // namespace vel
