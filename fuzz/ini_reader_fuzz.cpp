// The INI reader, on any file: it ends, and what it returns is either the
// default group or a value written in the file, without the blanks around it;
// or it refuses the file, which then is no UTF-8 text or has a section line.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "fuzz_invariant.h"
#include "protocol/wire.h"
#include "scratch_file.h"

namespace {

bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScratchFile file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string address;
    try {
        address = vel::ReadTargetAddress(file.fill(data, size));
    } catch (const vel::ConfigurationError&) {
        const bool utf16 = text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
        require(utf16 || text.find('\0') != std::string_view::npos || text.find('[') != std::string_view::npos,
                "only text that is not UTF-8 or has a section line is refused");
        return 0;
    }
    if (address == vel::wire::kDefaultAddress)
        return 0;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    require(lower.find("[") != std::string::npos && lower.find("net") != std::string::npos &&
                lower.find("address") != std::string::npos && lower.find('=') != std::string::npos,
            "a value comes from an Address key in a Net section");
    require(address.find('\n') == std::string::npos, "a value is on one line");
    require(text.find(address) != std::string_view::npos, "a value is text of the file");
    const bool blankEnds = !address.empty() && (blank(address.front()) || blank(address.back()));
    require(!blankEnds || text.find('"' + address + '"') != std::string_view::npos ||
                text.find('\'' + address + '\'') != std::string_view::npos,
            "only a quoted value keeps blanks at its ends");
    return 0;
}
