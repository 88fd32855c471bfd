#pragma once

#include <string>
#include <vector>

#include "sim_process.h"

namespace vel::bench {

// vel-sim's arguments to listen on `address`:16388, then `options`.
std::vector<std::string> simBoundTo(const std::string& address, const std::vector<std::string>& options);

// The IDs of the first `count` units of vel-sim's made-up numbering.
std::vector<std::string> unitIds(int count);

// `--unit` options for the units `ids`, each already in loader mode, so that
// records are accepted without a capture first.
std::vector<std::string> unitsInLoaderMode(const std::vector<std::string>& ids);

} // namespace vel::bench
