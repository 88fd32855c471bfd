/*
 * Formats a status reply as the text block of a report. StatusReportLines lays out labelled values
 * in a fixed order and inserts the flag lines that LogStatusFlags finds by testing the status word
 * against a table.
 */
#include "protocol/status_report.h"

#include <array>
#include <utility>

#include "protocol/hex.h"

namespace vel {
namespace {

namespace bit = wire::status;

// The order of the entries is the order of the lines, so moving an entry changes the report. The
// views point at string literals and stay valid after LogStatusFlags returns.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 15> kFlagLines{{
    {bit::kMulticastProcessed, "  multicast IP packet processed"},
    {bit::kPendingResetVector, "  pending Reset vector"},
    {bit::kLoaderMode, "  in loader mode"},
    {bit::kUserCodeInvalid, "  user code space invalid"},
    {bit::kNotInLoaderMode, "  LDR command while not in LDR_Mode"},
    {bit::kFrameLengthError, "  record frame length error"},
    {bit::kFramingError, "  record framing error"},
    {bit::kUnsupportedRecordType, "  unsupported record type"},
    {bit::kIdConfigSkipped, "  ID and configuration record skipped"},
    {bit::kChecksumError, "  record checksum error"},
    {bit::kOverwriteLoader, "  error - attempt to overwrite loader"},
    {bit::kRecordFinished, "  finished programing current record"},
    {bit::kFileFinished, "  finished programing file"},
    {bit::kEepromUpdated, "  EEPROM updated"},
    {bit::kMissingType4, "  Error - missing Type 4 record"},
}};

// Labels are padded to 21 characters.
constexpr std::string_view kIdLabel = "VEL ID:              ";
// The values line up in one column only while all labels have the same length, so a reworded label
// needs its padding adjusted.
constexpr std::string_view kIpLabel = "IP address:          ";
constexpr std::string_view kStatusLabel = "VEL Status:          ";
constexpr std::string_view kControlSeqLabel = "Control PDU Seq #:   ";
constexpr std::string_view kDataSeqLabel = "Data PDU Seq #:      ";
constexpr std::string_view kClosingLine = "______________________________________";

std::string labelled(std::string_view label, const std::string& value)
{
    std::string line(label);
    line += value;
    return line;
}

} // namespace

std::vector<std::string_view> LogStatusFlags(std::uint16_t status)
{
    std::vector<std::string_view> lines;
    for (const auto& [mask, line] : kFlagLines) {
        // A status of 0x4410 gives three lines: multicast processed, in loader mode, and finished
        // current record.
        if (status & mask)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> StatusReportLines(const StatusReply& reply)
{
    const auto& bytes = reply.bytes();
    std::vector<std::string> lines;
    lines.push_back(labelled(kIdLabel, TargetKey(reply.targetId())));
    lines.push_back(labelled(kIpLabel, reply.ipText()));
    // The two bytes are joined high byte first, matching the word that status() builds for the
    // flag lines below.
    lines.push_back(
        labelled(kStatusLabel, ByteToHex(bytes[wire::kReplyStatusHigh]) + ByteToHex(bytes[wire::kReplyStatusLow])));
    // emplace_back builds an owned string from each view; push_back would not compile, because
    // that conversion is explicit.
    for (std::string_view flag : LogStatusFlags(reply.status()))
        lines.emplace_back(flag);
    lines.push_back(labelled(kControlSeqLabel, std::to_string(reply.sequence())));
    // Goes through ByteToHex, unlike the control number above, which is written in decimal.
    lines.push_back(labelled(kDataSeqLabel, ByteToHex(reply.dataSequence())));
    lines.emplace_back(kClosingLine);
    return lines;
}

} // namespace vel
