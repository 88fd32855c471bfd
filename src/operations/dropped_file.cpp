/*
 * Checks a file's name and size, giving a ready log line when there is something to say and
 * nothing otherwise.
 */
#include "operations/dropped_file.h"

#include <algorithm>
#include <cctype>

#include "protocol/wire.h"

namespace vel {

std::optional<std::string> DropRefusal(const std::string& path, std::uint64_t size)
{
    constexpr std::string_view kExtension = ".cry";
    // The strict comparison refuses a path that is just ".cry", while "a.CRY" passes. It also
    // keeps the step back from the end inside the string.
    const bool cryFile =
        path.size() > kExtension.size() &&
        std::equal(kExtension.begin(), kExtension.end(), path.end() - static_cast<std::ptrdiff_t>(kExtension.size()),
                   [](char wanted, char c) { return wanted == std::tolower(static_cast<unsigned char>(c)); });
    if (!cryFile)
        return "Drop refused: " + path + " is not a *.cry file";
    if (size == 0)
        return "Drop refused: " + path + " is empty";
    return std::nullopt;
}

std::optional<std::string> RecordFillWarning(const std::string& path, std::uint64_t size)
{
    const std::uint64_t used = size % wire::kRecordSize;
    if (used == 0)
        return std::nullopt;
    // The division drops the partial record, so one is added. Were records 100 bytes, a file of
    // 250 would leave 50 used, giving 3 records, 50 bytes of filling and 300 on the wire.
    const std::uint64_t records = size / wire::kRecordSize + 1;
    // The record buffer keeps what it held: the previous record's tail, or
    // for a file shorter than one record what an earlier run left there.
    return path + " is " + std::to_string(size) + " bytes, not a multiple of " + std::to_string(wire::kRecordSize) +
           ": its last record is filled out with " + std::to_string(wire::kRecordSize - used) +
           (size > wire::kRecordSize ? " bytes of the previous record's tail ("
                                     : " bytes left in the record buffer (") +
           std::to_string(records * wire::kRecordSize) + " bytes go on the wire)";
}

} // namespace vel
