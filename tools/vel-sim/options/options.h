// The simulator's command line.
#pragma once

#include "core/endpoint.h"
#include "core/settings.h"
#include "core/unit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vel::sim {

struct SimOptions {
    Endpoint bind;
    std::optional<std::uint32_t> multicastGroup; // host byte order
    std::string interfaceName;
    std::vector<UnitSpec> units;
    Behaviour behaviour;
    Faults faults;
    std::uint64_t seed = 1;
    std::string imageDir;  // empty: images are not written
    std::string tracePath; // empty: no packet trace
    bool verbose = false;
};

// Either the options to run with, or the exit code to stop with: --help prints
// the usage and --version the version on stdout (0); a bad argument prints one
// line on stderr (2).
std::variant<SimOptions, int> parseOptions(int argc, const char* const* argv);

} // namespace vel::sim
