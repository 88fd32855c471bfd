#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vel {

// Whole percent of the records acknowledged, rounded down: 100 only once
// every record is; 0 for a file of no records.
std::uint64_t PercentDone(std::uint64_t acknowledged, std::uint64_t total);

// What the progress strip shows and reads out, e.g.
// "43 % · 1,234 of 2,731 records · 12 s left"; the time left only once it
// is known.
QString RunProgressText(std::uint64_t acknowledged, std::uint64_t total, std::optional<std::chrono::seconds> left);

} // namespace vel
