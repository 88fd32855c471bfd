/*
 * Pins the text made from a unit's status reply, both the full report and the flag lines drawn
 * from its 16-bit status word. Full reports go through encoded bytes: a UnitReply is filled in,
 * turned into bytes and parsed by StatusReply before StatusReportLines prints it. The flag tests
 * call LogStatusFlags directly, first with every bit set to fix the order, then with one bit at a
 * time to tie each line to its bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/status_report.h"
#include "reply_builder.h"

namespace {

using Lines = std::vector<std::string>;

// Takes every field the report prints, so no expected line rests on a UnitReply default.
UnitReply Unit(vel::TargetId id, std::array<std::uint8_t, 4> ip, std::uint16_t status, std::uint16_t sequence,
               std::uint8_t dataSequence)
{
    UnitReply unit;
    unit.id = id;
    unit.ip = ip;
    unit.status = status;
    unit.sequence = sequence;
    unit.dataSequence = dataSequence;
    return unit;
}

TEST(StatusReport, ReportsEveryFieldLineByLine)
{
    // The first status word, 0x4010, is 0x4000 plus 0x0010 and so gives two flag lines. The
    // control sequence number prints in decimal (65535), the data sequence number as two
    // upper-case hex digits (0C).
    const struct {
        UnitReply unit;
        Lines report;
    } cases[] = {
        {Unit({0x1A, 0x07}, {192, 168, 1, 20}, 0x4010, 5, 0x0C),
         {
             "VEL ID:              1A07",
             "IP address:          192.168.1.20",
             "VEL Status:          4010",
             "  in loader mode",
             "  finished programing current record",
             "Control PDU Seq #:   5",
             "Data PDU Seq #:      0C",
             "______________________________________",
         }},
        // A clear status word gives six lines and no flag line.
        {Unit({0x00, 0x0F}, {10, 0, 0, 1}, 0x0000, 65535, 0xA0),
         {
             "VEL ID:              000F",
             "IP address:          10.0.0.1",
             "VEL Status:          0000",
             "Control PDU Seq #:   65535",
             "Data PDU Seq #:      A0",
             "______________________________________",
         }},
    };
    // The report's first line holds the unit's ID, so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(vel::StatusReportLines(vel::StatusReply(c.unit.bytes())), c.report) << c.report.front();
}

TEST(StatusReport, AllBitsGiveFifteenFlagLinesMulticastFirst)
{
    // The multicast line belongs to 0x0400 yet comes first; the other fourteen follow their bits
    // from 0x8000 down to 0x0002.
    const std::vector<std::string_view> expected{
        "  multicast IP packet processed",
        "  pending Reset vector",
        "  in loader mode",
        "  user code space invalid",
        "  LDR command while not in LDR_Mode",
        "  record frame length error",
        "  record framing error",
        "  unsupported record type",
        "  ID and configuration record skipped",
        "  record checksum error",
        "  error - attempt to overwrite loader",
        "  finished programing current record",
        "  finished programing file",
        "  EEPROM updated",
        "  Error - missing Type 4 record",
    };
    EXPECT_EQ(vel::LogStatusFlags(0xFFFF), expected);
}

struct FlagCase {
    std::uint16_t bit;
    std::string_view line;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows as 0x400 instead of
// raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << "0x" << std::hex << c.bit; }

class StatusFlagLine : public testing::TestWithParam<FlagCase> {};

TEST_P(StatusFlagLine, EachBitWritesItsOwnLine)
{
    // Comparing with a one-element vector also fails if a bit brings a second line along.
    EXPECT_EQ(vel::LogStatusFlags(GetParam().bit), std::vector<std::string_view>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    StatusReport, StatusFlagLine,
    testing::Values(
        FlagCase{0x8000, "  pending Reset vector"}, FlagCase{0x4000, "  in loader mode"},
        FlagCase{0x2000, "  user code space invalid"}, FlagCase{0x1000, "  LDR command while not in LDR_Mode"},
        FlagCase{0x0800, "  record frame length error"}, FlagCase{0x0400, "  multicast IP packet processed"},
        FlagCase{0x0200, "  record framing error"}, FlagCase{0x0100, "  unsupported record type"},
        FlagCase{0x0080, "  ID and configuration record skipped"}, FlagCase{0x0040, "  record checksum error"},
        FlagCase{0x0020, "  error - attempt to overwrite loader"},
        FlagCase{0x0010, "  finished programing current record"}, FlagCase{0x0008, "  finished programing file"},
        FlagCase{0x0004, "  EEPROM updated"}, FlagCase{0x0002, "  Error - missing Type 4 record"}));

// The one bit of the sixteen without a text, which is why 0xFFFF gives fifteen lines.
TEST(StatusReport, LowestBitWritesNoLine) { EXPECT_TRUE(vel::LogStatusFlags(0x0001).empty()); }

} // namespace
