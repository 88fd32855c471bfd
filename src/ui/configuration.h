#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vel {

// The configuration file of an executable: its path with the extension
// replaced by ".INI" (appended where the name has none).  A lower-case
// ".ini" is used when no ".INI" exists.
std::filesystem::path ConfigurationPath(const std::filesystem::path& executable);

// The value of key "Address" in section "Net", names compared without regard
// to letter case, blanks around the value removed, as INI readers do.  A
// missing or unreadable file, section or key gives "230.10.10.11".
std::string ReadTargetAddress(const std::filesystem::path& iniFile);

// The same value, or none when the file, the section or the key is missing.
std::optional<std::string> FindTargetAddress(const std::filesystem::path& iniFile);

} // namespace vel
