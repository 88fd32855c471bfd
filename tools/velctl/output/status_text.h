#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel::ctl {

// A status word as the report shows it: four upper-case hex digits.
std::string StatusWordText(std::uint16_t status);

// The report's flag texts of a status word, in its order, without their
// indentation.
std::vector<std::string_view> FlagTexts(std::uint16_t status);

} // namespace vel::ctl
