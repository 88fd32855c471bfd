#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"

namespace vel::ctl {

// Where a command's requests go, and the INI file that said so.
struct ConfiguredTarget {
    std::string address;
    std::vector<std::string> interfaces; // as named; empty: the system chooses
    std::string config;                  // the INI file read; empty: none
};

// Where velctl looks for the window's INI file when neither --address nor
// --config is given: beside `executable` (velctl's own), then in `dirs`.
struct ConfigurationSearch {
    std::filesystem::path executable; // empty: only the folders
    ConfigurationDirs dirs;
};

// This velctl's search: beside its executable, then the XDG folders.
ConfigurationSearch ThisProgramsSearch();

// --address wins; else --config FILE, which must have a [Net] Address; else
// the window's INI file, found as the window finds it but with `search`,
// whose Address (the default group when it has none) and Interface are taken
// as the window takes them.  --interface wins over any INI's Interface.
// Throws Failure (Usage) for --config with --address, a missing --config, an
// INI file that exists but cannot be read (named, with the cause), and an
// address that cannot be one.
ConfiguredTarget ChooseTarget(const std::optional<std::string>& address, const std::optional<std::string>& config,
                              const std::vector<std::string>& interfaces, const ConfigurationSearch& search);

} // namespace vel::ctl
