#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "config/configuration_file.h"

namespace vel {

// The folders searched for "vel-loader/vel-loader.ini" when no file lies
// beside the executable (an installed program).
struct ConfigurationDirs {
    std::filesystem::path user; // empty: not searched
    std::filesystem::path system = "/etc/xdg";
};

// The configuration file in one of those folders; empty for no folder.
std::filesystem::path ConfigurationFileIn(const std::filesystem::path& folder);

// The user's folder as the XDG base directories define it: $XDG_CONFIG_HOME,
// or $HOME/.config when that is unset, empty or relative.
ConfigurationDirs ConfigurationDirsFromEnvironment();

// The configuration file of an executable, the first that exists of: its
// path with the extension replaced by ".INI" (appended where the name has
// none), the same with a lower-case ".ini", then vel-loader/vel-loader.ini in
// the user's and in the system's folder.  When none exists, the first, so
// that the default address applies.  A file whose presence cannot be told
// counts as one that exists.
std::filesystem::path ConfigurationPath(const std::filesystem::path& executable, const ConfigurationDirs& dirs);

// The file ConfigurationPath looks for, or none when none of them exists.
// An empty `executable` searches only the folders: a program that cannot
// tell where it lies.
std::optional<std::filesystem::path> FindConfiguration(const std::filesystem::path& executable,
                                                       const ConfigurationDirs& dirs);

// The value of key "Address" in section "Net", names compared without regard
// to letter case, blanks around the value removed, as INI readers do.  A
// missing file, section or key gives "230.10.10.11".  Each reader here reads
// the file as ReadConfigurationBytes does and throws ConfigurationError when
// the file exists but cannot be read, is not UTF-8 or ANSI text (UTF-16, NUL
// bytes), or has a section line without its closing bracket.
std::string ReadTargetAddress(const std::filesystem::path& iniFile);

// The packet trace named by key "Trace" in section "Net", read as "Address"
// is; a relative path is taken from the INI file's folder, since the
// program's working folder is whatever it was started from.  None when the
// file, section or key is missing or the value is empty.
std::optional<std::filesystem::path> ReadTracePath(const std::filesystem::path& iniFile);

// The address, or none when the file, the section or the key is missing.
std::optional<std::string> FindTargetAddress(const std::filesystem::path& iniFile);

// The value of key "Interface" in section "Net", read as "Address" is: the
// interface requests to a multicast address leave by, a name or one of this
// host's IPv4 addresses.  Empty when missing: the system chooses.
std::string ReadInterface(const std::filesystem::path& iniFile);

} // namespace vel
