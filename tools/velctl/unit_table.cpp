/*
 * Lays out located units as lines of text in fixed columns. The heading goes through the same row
 * function as the units, so the two stay aligned when a width changes.
 */
#include "unit_table.h"

#include <cstdio>

#include "protocol/hex.h"
#include "status_text.h"

namespace vel::ctl {
namespace {

std::string row(std::string_view id, std::string_view ip, std::string_view status, std::string_view flags)
{
    char text[64];
    // The views need not end in a null, so each length is passed as the precision. The widths 6,
    // 17 and 8 start the columns at 0, 6, 23 and 31. They pad but do not cut.
    std::snprintf(text, sizeof text, "%-6.*s%-17.*s%-8.*s", int(id.size()), id.data(), int(ip.size()), ip.data(),
                  int(status.size()), status.data());
    std::string line = text;
    // Added outside the buffer, as a list of flags can be of any length.
    line += flags;
    // Removes the padding left at the end of a row without flags.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::string flagList(std::uint16_t status)
{
    std::string list;
    for (std::string_view flag : FlagTexts(status)) {
        if (!list.empty())
            list += ", ";
        list += flag;
    }
    return list;
}

} // namespace

std::vector<std::string> UnitTable(const std::vector<StatusReply>& units)
{
    std::vector<std::string> lines{row("ID", "IP", "STATUS", "FLAGS")};
    for (const StatusReply& unit : units) {
        lines.push_back(
            row(TargetKey(unit.targetId()), unit.ipText(), StatusWordText(unit.status()), flagList(unit.status())));
    }
    return lines;
}

} // namespace vel::ctl
