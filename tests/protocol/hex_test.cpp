/*
 * Checks the conversions between unit IDs and hex text. Writing is strict, two upper-case digits
 * per byte, while reading refuses nothing: each character gets a digit value, and the sum wraps at
 * 32 bits. The two ID bytes are then taken from the low 16 bits of the number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/hex.h"

namespace {

TEST(Hex, ByteToHexIsUpperCaseHighNibbleFirst)
{
    EXPECT_EQ(vel::ByteToHex(0x00), "00");
    EXPECT_EQ(vel::ByteToHex(0x07), "07");
    EXPECT_EQ(vel::ByteToHex(0x1A), "1A");
    EXPECT_EQ(vel::ByteToHex(0xA0), "A0");
    EXPECT_EQ(vel::ByteToHex(0xFF), "FF");
}

TEST(Hex, TargetKeyIsFirstIdByteFirst)
{
    EXPECT_EQ(vel::TargetKey({0x1A, 0x07}), "1A07");
    EXPECT_EQ(vel::TargetKey({0x00, 0x0F}), "000F");
}

struct HexCase {
    std::string text;
    std::int32_t value;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexToIntTable : public testing::TestWithParam<HexCase> {};

TEST_P(HexToIntTable, ReadsEveryCharacterAsADigit) { EXPECT_EQ(vel::HexToInt(GetParam().text), GetParam().value); }

// Characters that are no hex digits still count: '?' is 63 - 48 = 15 and a blank 32 - 48 = -16.
// Lower case is worth the same as upper case. Nine digits lose the first one, as only 32 bits
// remain.
INSTANTIATE_TEST_SUITE_P(Hex, HexToIntTable,
                         testing::Values(HexCase{"1a07", 0x1A07}, HexCase{"1A07", 0x1A07}, HexCase{"01A07", 0x1A07},
                                         HexCase{"11A07", 0x11A07},
                                         // Z is worth 35: 35 * 0x1111 = 0x25553.
                                         HexCase{"ZZZZ", 0x25553}, HexCase{"z", 35}, HexCase{"?", 15},
                                         HexCase{" ", -16}, HexCase{"", 0}, HexCase{"FFFFFFFF", -1},
                                         HexCase{"123456789", 0x23456789}, HexCase{"0000000000001A07", 0x1A07}));

TEST(Hex, LongTextWrapsAndKeepsItsLastFourDigitsInTheLowBits)
{
    // Each digit before the last four is multiplied by at least 0x10000, so it cannot reach the
    // low 16 bits, however often the value wraps.
    const std::string text = std::string(1000, 'Z') + "1A07";
    EXPECT_EQ(vel::HexToInt(text) & 0xFFFF, 0x1A07);
}

TEST(Hex, WideTextCountsCodeUnitsAbove255AsQuestionMark)
{
    EXPECT_EQ(vel::HexToInt(std::u16string_view(u"1a07")), 0x1A07);
    // U+4E00 is above 255 and therefore counts as '?', worth 15.
    EXPECT_EQ(vel::HexToInt(std::u16string_view(u"1A0\u4E00")), vel::HexToInt("1A0?"));
    EXPECT_EQ(vel::HexToInt(std::u16string_view(u"\u0100")), 15);
    // 0xFF stays itself: 255 - 55.
    EXPECT_EQ(vel::HexToInt(std::u16string_view(u"\u00FF")), 200);
}

TEST(Hex, KeyBytesAreBits15To8ThenBits7To0)
{
    // Bits above 15 are dropped, so five digits 11A07 give the same unit as 1A07.
    EXPECT_EQ(vel::KeyBytes(0x11A07), (vel::TargetId{0x1A, 0x07}));
    EXPECT_EQ(vel::KeyBytes(0x25553), (vel::TargetId{0x55, 0x53}));
    EXPECT_EQ(vel::KeyBytes(-1), (vel::TargetId{0xFF, 0xFF}));
}

} // namespace
