/*
 * Rewrites two keys in the text of an INI file and puts a finished text in place of a file. The
 * first job is done wholly in memory: the text is split into lines, keys that exist are replaced
 * in their line, missing ones are inserted afterwards, and the lines are joined again. The second
 * touches only the disk and knows nothing of the INI format, so the result of the first can be
 * handed to it as it is.
 */
#include "config/net_settings_file.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "config/configuration_file.h"
#include "config/ini_text.h"

namespace vel {
namespace {

// The text's lines without their ends; a last line without an end counts.
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // After the last line end nothing is left, so "a\n" gives one line, not a second empty
        // one.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The key of an entry line, empty for any other line.
std::string_view keyOf(std::string_view line)
{
    const std::string_view text = ini::Trimmed(line);
    const std::size_t equals = text.find('=');
    // The empty key returned here matches no setting, since SameName compares lengths first.
    if (text.empty() || text.front() == ';' || text.front() == '[' || equals == std::string_view::npos)
        return {};
    return ini::Trimmed(text.substr(0, equals));
}

// The section a header line opens, or none for any other line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    std::string_view text = ini::Trimmed(line);
    // A UTF-8 byte order mark before the first header would hide its bracket. Only this view skips
    // it; the stored line keeps it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text = ini::Trimmed(text.substr(3));
    const std::size_t close = text.find(']');
    if (text.empty() || text.front() != '[' || close == std::string_view::npos)
        return std::nullopt;
    return ini::Trimmed(text.substr(1, close - 1));
}

} // namespace

std::string WithNetSettings(std::string_view iniText, const std::string& address, const std::string& interfaceChoice)
{
    // Without a line end find gives npos, npos + 1 wraps to 0, and the empty substring selects
    // "\n".
    const std::string lineEnd = iniText.substr(0, iniText.find('\n') + 1).ends_with("\r\n") ? "\r\n" : "\n";
    std::vector<std::string> lines = linesOf(iniText);
    const struct {
        std::string_view key;
        const std::string& value;
        bool added; // written even where the key is missing
    } settings[] = {{"Address", address, true}, {"Interface", interfaceChoice, !interfaceChoice.empty()}};

    // Stays valid through both passes, because lines are only replaced there; insertion waits
    // until the passes are over.
    std::optional<std::size_t> netHeader;
    std::vector<std::string> missing;
    for (const auto& setting : settings) {
        // Starts false for each key, so entries before the first header never match; a later
        // header of another name ends the section.
        bool inNet = false;
        bool found = false;
        for (std::size_t i = 0; i < lines.size() && !found; ++i) {
            if (const auto section = sectionOf(lines[i])) {
                inNet = ini::SameName(*section, "Net");
                if (inNet && !netHeader)
                    netHeader = i;
            } else if (inNet && ini::SameName(keyOf(lines[i]), setting.key)) {
                lines[i] = std::string(setting.key) + "=" + setting.value;
                found = true;
            }
        }
        // An empty interface thus becomes "Interface=" where the key stood and adds no line where
        // it did not.
        if (!found && setting.added)
            missing.push_back(std::string(setting.key) + "=" + setting.value);
    }
    if (!missing.empty()) {
        if (netHeader) {
            // With the header at index 2, two missing keys land at 3 and 4, Address first.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*netHeader + 1), missing.begin(), missing.end());
        } else {
            lines.push_back("[Net]");
            lines.insert(lines.end(), missing.begin(), missing.end());
        }
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

void WriteConfigurationFile(const std::filesystem::path& file, const std::string& text)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        throw ConfigurationError(file, "its folder cannot be made: " + error.message());
    std::filesystem::path written = file;
    // Appends to the name, "a.ini" to "a.ini.new", so both lie in one folder and the rename need
    // not cross file systems.
    written += ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test, since buffered bytes may reach the disk only now and a full disk
        // shows here.
        out.close();
        if (!out) {
            std::filesystem::remove(written, error);
            throw ConfigurationError(file, "cannot be written");
        }
    }
    std::filesystem::rename(written, file, error);
    if (error) {
        // A code of its own, so that removing the leftover does not overwrite the rename's error,
        // reported below.
        std::error_code ignored;
        std::filesystem::remove(written, ignored);
        throw ConfigurationError(file, "cannot be replaced: " + error.message());
    }
}

} // namespace vel
