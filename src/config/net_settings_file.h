#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vel {

// `iniText` with key "Address" and key "Interface" of section "Net" set to
// the values given, every other line kept as it was.  The first of each key
// in a "Net" section is the one changed (the one the reader takes); a key
// that is missing is added after the first "Net" section's header, or in a
// "Net" section added at the end.  An empty interface is written only where
// the key already was: the system chooses either way.  New lines end as the
// text's first line does.
std::string WithNetSettings(std::string_view iniText, const std::string& address, const std::string& interfaceChoice);

// Replaces `file` with `text` whole: written beside it under another name
// and renamed over it, its folder made when missing, so that a reader sees
// either the old file or the new one.  Throws ConfigurationError naming the
// file and the cause.
void WriteConfigurationFile(const std::filesystem::path& file, const std::string& text);

} // namespace vel
