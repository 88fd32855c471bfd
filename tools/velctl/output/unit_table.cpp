/*
 * Lays out located units as text lines, one heading and then one row a unit, in the order given.
 * Headings and data go through the same row function, which keeps the columns aligned. Whether the
 * INTERFACE column appears depends on the optional argument, so a heading and its rows must agree
 * on passing it.
 */
#include "output/unit_table.h"

#include <cstdio>
#include <optional>

#include "output/status_text.h"
#include "protocol/hex.h"

namespace vel::ctl {
namespace {

// `interfaceName`: the INTERFACE column's text; none for a table without it.
std::string row(std::string_view id, std::string_view ip, std::string_view status, std::string_view flags,
                const std::optional<std::string_view>& interfaceName = std::nullopt)
{
    char text[64];
    // The precision is needed because a string_view need not end in a zero byte. Widths pad but do
    // not cut: "1A07" becomes "1A07" and two spaces, while a longer text pushes the later columns
    // right.
    std::snprintf(text, sizeof text, "%-6.*s%-17.*s", int(id.size()), id.data(), int(ip.size()), ip.data());
    std::string line = text;
    if (interfaceName) {
        // The buffer is reused, as its earlier content is already in the line; a name over 63
        // characters is cut to fit.
        std::snprintf(text, sizeof text, "%-17.*s", int(interfaceName->size()), interfaceName->data());
        line += text;
    }
    std::snprintf(text, sizeof text, "%-8.*s", int(status.size()), status.data());
    line += text;
    line += flags;
    // With no flags the padding after the status would be left at the end of the line.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// Joins the flag texts first and the other interfaces after them, as in "also answered on eth0,
// also answered on eth1" for a unit without flags; empty when there is neither.
std::string flagList(std::uint16_t status, const std::vector<std::string>& alsoOn = {})
{
    std::vector<std::string> flags;
    for (std::string_view flag : FlagTexts(status))
        flags.emplace_back(flag);
    for (const std::string& other : alsoOn)
        flags.push_back("also answered on " + other);
    std::string list;
    for (const std::string& flag : flags) {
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

std::vector<std::string> UnitTable(const std::vector<InterfaceUnit>& units)
{
    std::vector<std::string> lines{row("ID", "IP", "STATUS", "FLAGS", "INTERFACE")};
    for (const InterfaceUnit& unit : units) {
        const StatusReply& reply = unit.reply;
        lines.push_back(row(TargetKey(reply.targetId()), reply.ipText(), StatusWordText(reply.status()),
                            flagList(reply.status(), unit.alsoOn), unit.interfaceName));
    }
    return lines;
}

} // namespace vel::ctl
