#pragma once

#include <filesystem>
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

// The value of key "Interface" in section "Net", read as "Address" is: the
// interface requests to a multicast address leave by, a name or one of this
// host's IPv4 addresses.  Empty when missing: the system chooses.
std::string ReadInterface(const std::filesystem::path& iniFile);

} // namespace vel
