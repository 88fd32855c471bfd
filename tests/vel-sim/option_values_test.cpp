/*
 * Checks how vel-sim turns option text into values: unit specs, record errors, endpoints and the
 * bind address. The parsers return an empty optional for text they refuse, so good and bad input
 * go through the same call. The last test goes through the whole command line instead, because the
 * default port shows only there.
 */
#include "options/option_values.h"
#include "options/options.h"

#include <gtest/gtest.h>

namespace vel::sim {
namespace {

TEST(OptionValues, ParsesUnitSpecs)
{
    // The status after the colon is hexadecimal with or without 0x, so "4000" means 0x4000; left
    // out, it is 0. A short ID is filled with leading zeros, so "7" is unit 0007.
    const struct {
        const char* text;
        std::optional<UnitSpec> unit;
    } cases[] = {
        {"1A07@192.168.1.20", UnitSpec{.id = 0x1A07, .ip = {192, 168, 1, 20}, .status = 0}},
        {"1a07@192.168.1.20:4000", UnitSpec{.id = 0x1A07, .ip = {192, 168, 1, 20}, .status = 0x4000}},
        {"7@10.0.0.1:0x2000", UnitSpec{.id = 0x0007, .ip = {10, 0, 0, 1}, .status = 0x2000}},
        {"0000@10.0.0.1", std::nullopt},  // names no unit
        {"11A07@10.0.0.1", std::nullopt}, // five digits
        {"1A07@10.0.0", std::nullopt},
        {"1A07@10.0.0.256", std::nullopt},
        {"1A07@10.0.0.1:", std::nullopt},
        {"1A07@10.0.0.1:12345", std::nullopt},
        {"1A07", std::nullopt},
        {"@10.0.0.1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseUnitSpec(c.text), c.unit);
    }
}

TEST(OptionValues, ParsesRecordErrorsOfRecordErrorBitsOnly)
{
    const std::optional<RecordError> checksum = parseRecordError("0x0040@3");
    ASSERT_TRUE(checksum);
    EXPECT_EQ(checksum->status, 0x0040);
    EXPECT_EQ(checksum->atRecord, 3u);
    // No 0x prefix, and several error bits in one value.
    EXPECT_TRUE(parseRecordError("0A42@1"));
    // In turn: a bit that is no record error, record 0 where counting starts at 1, no record at
    // all, no error bit set, and a record that is not a number.
    for (const char* bad : {"0x1000@3", "0x0040@0", "0x0040", "0@3", "0x0040@x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseRecordError(bad));
    }
}

TEST(OptionValues, ParsesAndWritesEndpoints)
{
    const std::optional<Endpoint> endpoint = parseEndpoint("127.0.0.201:16388");
    ASSERT_TRUE(endpoint);
    // The address is held with its first octet in the highest byte: 127 is 7F and 201 is C9.
    EXPECT_EQ(endpoint->address, 0x7F0000C9u);
    EXPECT_EQ(endpoint->port, 16388);
    EXPECT_EQ(formatEndpoint(*endpoint), "127.0.0.201:16388");
    // 65536 is one past the largest port, and host names are not looked up.
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "localhost:16388"})
        EXPECT_FALSE(parseEndpoint(bad)) << bad;
}

TEST(OptionValues, BindWithoutAPortMeansTheUnitsPort)
{
    const struct {
        const char* bind;
        // An explicit port 0 has to stay 0 and must not be taken for a port left out, which gives
        // 16388.
        std::uint16_t port;
    } cases[] = {{"127.0.0.5", 16388}, {"127.0.0.5:0", 0}, {"127.0.0.5:4000", 4000}};
    for (const auto& c : cases) {
        const char* argv[] = {"vel-sim", "--bind", c.bind};
        const auto options = parseOptions(3, argv);
        ASSERT_TRUE(std::holds_alternative<SimOptions>(options)) << c.bind;
        EXPECT_EQ(std::get<SimOptions>(options).bind.address, 0x7F000005u) << c.bind;
        EXPECT_EQ(std::get<SimOptions>(options).bind.port, c.port) << c.bind;
    }
}

} // namespace
} // namespace vel::sim
