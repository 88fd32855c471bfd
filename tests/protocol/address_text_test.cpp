/*
 * Checks the reading of typed IP addresses and of the single integers such addresses are made of.
 * A table pairs each text with its four octets or with a refusal, and a separate test pins down
 * the integer reader's signs, prefixes and upper limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/address_text.h"

namespace {

using Octets = std::array<std::uint8_t, 4>;

struct AddressCase {
    std::string_view text;
    // Empty when the text must be refused.
    std::optional<Octets> octets;
};

// GoogleTest calls this to show a failing case; the quotes make leading and trailing blanks
// visible.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class AddressTextTable : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTextTable, ParsesOrRefuses) { EXPECT_EQ(vel::ParseAddressText(GetParam().text), GetParam().octets); }

constexpr std::optional<Octets> kRefused;

// Blanks may lead a number but not follow it, and a tab is refused. "020" is decimal 20, not
// octal, and "-0" passes as 0. 0x1000000C0 would become 0xC0 if cut to 32 bits, so it must be
// refused before any narrowing.
INSTANTIATE_TEST_SUITE_P(
    AddressText, AddressTextTable,
    testing::Values(
        AddressCase{"192.168.1.20", Octets{0xC0, 0xA8, 0x01, 0x14}}, AddressCase{" 10.0.0.1", Octets{10, 0, 0, 1}},
        AddressCase{"10. 0.  0.1", Octets{10, 0, 0, 1}}, AddressCase{"0xC0.0xA8.1.020", Octets{0xC0, 0xA8, 0x01, 0x14}},
        AddressCase{"$FF.0.0.1", Octets{255, 0, 0, 1}}, AddressCase{"X10.0.0.1", Octets{16, 0, 0, 1}},
        AddressCase{"0Xa.$b.xC.0", Octets{10, 11, 12, 0}}, AddressCase{"+1.2.3.4", Octets{1, 2, 3, 4}},
        AddressCase{"-0.0.0.0", Octets{0, 0, 0, 0}}, AddressCase{"10.0.0.1 ", kRefused},
        AddressCase{"\t1.2.3.4", kRefused}, AddressCase{"-1.0.0.1", kRefused}, AddressCase{"192.168.1.256", kRefused},
        AddressCase{"192.168..20", kRefused}, AddressCase{"192.168.1", kRefused}, AddressCase{"1.2.3.4.5", kRefused},
        AddressCase{"a.b.c.d", kRefused}, AddressCase{"0x.1.2.3", kRefused}, AddressCase{"$.1.2.3", kRefused},
        AddressCase{"+.1.2.3", kRefused}, AddressCase{"- 1.2.3.4", kRefused}, AddressCase{"1g.2.3.4", kRefused},
        AddressCase{"99999999999.1.1.1", kRefused}, AddressCase{"0x1FFFFFFFF.1.1.1", kRefused},
        AddressCase{"0x1000000C0.1.1.1", kRefused}, AddressCase{"", kRefused}));

TEST(AddressText, StrictIntegerReadsSignPrefixAndDecimalLeadingZeros)
{
    EXPECT_EQ(vel::StrictToInt("020"), 20);
    // Blanks, then sign, then prefix: $1f is 16 + 15 = 31, negated. The reverse order, "0x-1", is
    // refused below.
    EXPECT_EQ(vel::StrictToInt("  -$1f"), -31);
    EXPECT_EQ(vel::StrictToInt("+0x10"), 16);
    // The largest 32-bit unsigned value comes back positive, so the result is wider than 32 bits;
    // one more is refused.
    EXPECT_EQ(vel::StrictToInt("4294967295"), 4294967295LL);
    EXPECT_EQ(vel::StrictToInt("4294967296"), std::nullopt);
    EXPECT_EQ(vel::StrictToInt(" "), std::nullopt);
    EXPECT_EQ(vel::StrictToInt("0x-1"), std::nullopt);
}

} // namespace
