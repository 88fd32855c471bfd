#include "config/configuration.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "config/configuration_file.h"
#include "config/ini_text.h"
#include "protocol/wire.h"

namespace vel {
namespace {

// A value enclosed in matching quotes is read without them.
std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Text in a UTF-16 or UTF-32 encoding, or no text at all: every such file
// holds NUL bytes, which no UTF-8 or ANSI text does.
void refuseUndecodable(const std::filesystem::path& iniFile, std::string_view bytes)
{
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF"))
        throw ConfigurationError(iniFile, "is UTF-16 text; save it as UTF-8");
    if (bytes.find('\0') != std::string_view::npos)
        throw ConfigurationError(iniFile, "holds NUL bytes, so it is not UTF-8 text");
}

// The keys and values of section "Net", in the file's order.  A section
// line without its closing bracket makes the file unreadable: what follows
// it could belong to any section.
std::vector<std::pair<std::string, std::string>> netEntries(const std::filesystem::path& iniFile,
                                                            std::string_view bytes)
{
    refuseUndecodable(iniFile, bytes);
    // Editors may put a UTF-8 byte-order mark in front of the first line.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<std::pair<std::string, std::string>> entries;
    bool inNet = false;
    std::size_t lineNumber = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view text = ini::Trimmed(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++lineNumber;
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            if (close == std::string_view::npos)
                throw ConfigurationError(iniFile,
                                         "line " + std::to_string(lineNumber) + ": the section name has no closing ]");
            inNet = ini::SameName(ini::Trimmed(text.substr(1, close - 1)), "Net");
            continue;
        }
        const auto equals = text.find('=');
        if (inNet && equals != std::string_view::npos)
            entries.emplace_back(ini::Trimmed(text.substr(0, equals)), unquoted(ini::Trimmed(text.substr(equals + 1))));
    }
    return entries;
}

// The value of `key` in section "Net", if the file has one; the first of
// several.
std::optional<std::string> ReadNetValue(const std::filesystem::path& iniFile, std::string_view key)
{
    const std::optional<std::string> bytes = ReadConfigurationBytes(iniFile);
    if (!bytes)
        return std::nullopt;
    for (const auto& [name, value] : netEntries(iniFile, *bytes)) {
        if (ini::SameName(name, key))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path ConfigurationFileIn(const std::filesystem::path& folder)
{
    if (folder.empty())
        return {};
    return folder / "vel-loader" / "vel-loader.ini";
}

ConfigurationDirs ConfigurationDirsFromEnvironment()
{
    ConfigurationDirs dirs;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute())
        dirs.user = configHome;
    else if (home != nullptr && *home != '\0')
        dirs.user = std::filesystem::path(home) / ".config";
    return dirs;
}

std::optional<std::filesystem::path> FindConfiguration(const std::filesystem::path& executable,
                                                       const ConfigurationDirs& dirs)
{
    std::vector<std::filesystem::path> candidates;
    if (!executable.empty()) {
        std::filesystem::path upper = executable;
        upper.replace_extension(".INI");
        std::filesystem::path lower = executable;
        lower.replace_extension(".ini");
        candidates = {upper, lower};
    }
    for (const std::filesystem::path& dir : {dirs.user, dirs.system}) {
        if (!dir.empty())
            candidates.push_back(ConfigurationFileIn(dir));
    }
    // A file whose presence cannot be told (a folder on its path that cannot
    // be searched) is taken, so that reading it reports why, rather than the
    // next file or the default address applying in its place.
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(candidate, error);
        if (status.type() != std::filesystem::file_type::not_found)
            return candidate;
    }
    return std::nullopt;
}

std::filesystem::path ConfigurationPath(const std::filesystem::path& executable, const ConfigurationDirs& dirs)
{
    if (auto found = FindConfiguration(executable, dirs))
        return *found;
    std::filesystem::path upper = executable;
    upper.replace_extension(".INI");
    return upper;
}

std::string ReadTargetAddress(const std::filesystem::path& iniFile)
{
    return FindTargetAddress(iniFile).value_or(std::string(wire::kDefaultAddress));
}

std::optional<std::string> FindTargetAddress(const std::filesystem::path& iniFile)
{
    return ReadNetValue(iniFile, "Address");
}

std::optional<std::filesystem::path> ReadTracePath(const std::filesystem::path& iniFile)
{
    const std::optional<std::string> value = ReadNetValue(iniFile, "Trace");
    if (!value || value->empty())
        return std::nullopt;
    return iniFile.parent_path() / *value;
}

std::string ReadInterface(const std::filesystem::path& iniFile)
{
    return ReadNetValue(iniFile, "Interface").value_or(std::string());
}

} // namespace vel
