/*
 * Checks how ParseUnitText turns typed text into a UnitRef, either a target ID or four IP octets,
 * and how Names then matches that against a unit's reply. Text that is neither yields an empty
 * result, so the accepted cases are checked before they are dereferenced.
 */
#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "vocabulary/unit_text.h"

namespace {

using vel::ctl::IpOctets;
using vel::ctl::ParseUnitText;
using vel::ctl::UnitRef;

TEST(UnitText, ReadsKeysAsTheWindowsListAndAddressesAsItsAddressField)
{
    const struct {
        const char* text;
        UnitRef unit;
    } cases[] = {
        {"1A07", vel::TargetId{0x1A, 0x07}},         {"1a07", vel::TargetId{0x1A, 0x07}},
        {"0A07", vel::TargetId{0x0A, 0x07}},         {"7", vel::TargetId{0x00, 0x07}},
        {"192.168.1.20", IpOctets{192, 168, 1, 20}}, {"0xC0.0xA8.1.020", IpOctets{192, 168, 1, 20}},
    };
    for (const auto& c : cases) {
        const auto unit = ParseUnitText(c.text);
        ASSERT_TRUE(unit) << c.text;
        EXPECT_EQ(*unit, c.unit) << c.text;
    }
}

TEST(UnitText, RefusesWhatIsNeitherKeyNorAddress)
{
    // Extra digits are refused, never cut: 11A07 kept to its low 16 bits would name unit 1A07, and
    // so would FFFFFFFFF1A07.
    for (const char* text :
         {"", "ZZZZ", "01A07", "11A07", "FFFFFFFFF1A07", "1A07!", "1A 07", "192.168.1", "192.168.1.256", "10.0.0.1 "})
        EXPECT_FALSE(ParseUnitText(text)) << '"' << text << '"';
}

TEST(UnitText, NamesTheUnitByItsIdOrTheAddressItReports)
{
    const auto reply = ReplyOf({.id = {0x1A, 0x07}, .ip = {192, 168, 1, 20}});
    EXPECT_TRUE(vel::ctl::Names(*ParseUnitText("1a07"), reply));
    EXPECT_TRUE(vel::ctl::Names(*ParseUnitText("192.168.1.20"), reply));
    EXPECT_FALSE(vel::ctl::Names(*ParseUnitText("1A08"), reply));
    EXPECT_FALSE(vel::ctl::Names(*ParseUnitText("192.168.1.21"), reply));
}

} // namespace
