#include <gtest/gtest.h>

#include "protocol/hex.h"

TEST(Hex, ByteToHexIsUpperCaseHighNibbleFirst)
{
    EXPECT_EQ(vel::ByteToHex(0x1A), "1A");
    EXPECT_EQ(vel::ByteToHex(0x07), "07");
}
