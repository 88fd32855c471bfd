#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "record_image.h"

namespace {

using vel::ctl::RecordImage;

std::string hexOf(vel::ctl::RecordBytes record)
{
    RecordingSender hex;
    hex.SendBuffer(record.data(), record.size());
    return hex.sent.front();
}

TEST(RecordImage, ShortLastReadKeepsThePreviousRecordsTail)
{
    const RecordImage image(CountingBytes(50));
    ASSERT_EQ(image.size(), 3u);
    EXPECT_EQ(hexOf(image.record(1)), "18191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F");
    // Bytes 48 and 49, then bytes 2 to 23 of the second record.
    EXPECT_EQ(hexOf(image.record(2)), "30311A1B1C1D1E1F202122232425262728292A2B2C2D2E2F");
}

TEST(RecordImage, FileShorterThanOneRecordIsPaddedWithZeros)
{
    const RecordImage image(CountingBytes(3));
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(hexOf(image.record(0)), "000102000000000000000000000000000000000000000000");
}

TEST(RecordImage, WholeRecordsAreTakenAsTheyStand)
{
    EXPECT_EQ(RecordImage(CountingBytes(48)).size(), 2u);
    EXPECT_TRUE(RecordImage(CountingBytes(0)).empty());
}

} // namespace
