#include "config/configuration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/wire.h"

namespace vel {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A value enclosed in matching quotes is read without them.
std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The value of `key` in section "Net", if the file has one.
std::optional<std::string> ReadNetValue(const std::filesystem::path& iniFile, std::string_view key)
{
    std::ifstream in(iniFile);
    bool inNet = false;
    std::string line;
    for (bool first = true; in && std::getline(in, line); first = false) {
        // Editors may put a UTF-8 byte-order mark in front of the first line.
        std::string_view text = trimmed(line);
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF")
            text = trimmed(text.substr(3));
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            inNet = close != std::string_view::npos && equalsIgnoringCase(trimmed(text.substr(1, close - 1)), "Net");
            continue;
        }
        const auto equals = text.find('=');
        if (inNet && equals != std::string_view::npos && equalsIgnoringCase(trimmed(text.substr(0, equals)), key))
            return std::string(unquoted(trimmed(text.substr(equals + 1))));
    }
    return std::nullopt;
}

} // namespace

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
            candidates.push_back(dir / "vel-loader" / "vel-loader.ini");
    }
    std::error_code error;
    for (const std::filesystem::path& candidate : candidates) {
        if (std::filesystem::exists(candidate, error))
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
