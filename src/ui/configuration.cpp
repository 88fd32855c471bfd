/*
 * Finds the INI file that belongs to an executable and reads single values from its Net section.
 * Each read opens the file afresh and scans it up to the first match, so nothing is cached between
 * calls. The two public readers differ only in the key they ask for and in the fallback they give
 * when the scan finds nothing.
 */
#include "ui/configuration.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>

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
    // The sizes are compared first because std::equal reads as many characters from b as a holds.
    // The casts are needed because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A value enclosed in matching quotes is read without them.
std::string_view unquoted(std::string_view value)
{
    // The minimum of two characters keeps a lone quote, which is both front and back, from
    // counting as a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::filesystem::path ConfigurationPath(const std::filesystem::path& executable)
{
    std::filesystem::path upper = executable;
    upper.replace_extension(".INI");
    std::error_code error;
    // With an error code, a failed check does not throw and counts as no such file.
    if (std::filesystem::exists(upper, error))
        return upper;
    std::filesystem::path lower = executable;
    lower.replace_extension(".ini");
    if (std::filesystem::exists(lower, error))
        return lower;
    return upper;
}

namespace {

// The value of `key` in section "Net", or none.
std::optional<std::string> readNetValue(const std::filesystem::path& iniFile, std::string_view key)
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
            // For "[ net ]" the bracket is at 6, so substr(1, 5) gives " net ", which matches once
            // trimmed. A header without "]" ends the section.
            inNet = close != std::string_view::npos && equalsIgnoringCase(trimmed(text.substr(1, close - 1)), "Net");
            continue;
        }
        // Only the first "=" splits the line, so a value may contain more of them.
        const auto equals = text.find('=');
        if (inNet && equals != std::string_view::npos && equalsIgnoringCase(trimmed(text.substr(0, equals)), key))
            return std::string(unquoted(trimmed(text.substr(equals + 1))));
    }
    return std::nullopt;
}

} // namespace

std::string ReadTargetAddress(const std::filesystem::path& iniFile)
{
    return readNetValue(iniFile, "Address").value_or(std::string(wire::kDefaultAddress));
}

std::string ReadInterface(const std::filesystem::path& iniFile)
{
    return readNetValue(iniFile, "Interface").value_or(std::string());
}

} // namespace vel
