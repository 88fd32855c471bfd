/*
 * Checks that the log view keeps at most 101 displayed lines and trims from the front. Each test
 * logs through the window of a fresh harness and reads back the entries, the displayed line count
 * or both; the two counts differ once an entry wraps.
 */
#include <gtest/gtest.h>

#include "window_harness.h"

namespace {

std::string numbered(int i) { return "line " + std::to_string(i); }

TEST(LogView, KeepsTheNewest101LinesDroppingTheOldestFirst)
{
    WindowHarness h;
    for (int i = 1; i <= 150; ++i)
        h.window().LogLine(numbered(i));
    const QStringList log = h.log();
    ASSERT_EQ(log.size(), 101);
    EXPECT_EQ(log.front(), "line 50");
    EXPECT_EQ(log.back(), "line 150");
}

TEST(LogView, AWrappedEntryCountsAsTheLinesItShows)
{
    WindowHarness h;
    vel::LogView& memo = h.window().log();
    const std::string wide(200, 'W');
    h.window().LogLine(wide);
    const int wrapped = memo.displayedLineCount() - 1;
    ASSERT_GT(wrapped, 1) << "a 200-character entry must wrap in the log";

    for (int i = 1; i <= 100; ++i)
        h.window().LogLine(numbered(i));
    // If the entry wraps to 3 lines, 1 + 3 + 100 lines have been shown and 3 must go: the address
    // and two of the W lines.
    EXPECT_EQ(memo.displayedLineCount(), 101);
    // The address line went first, then the wrapped entry's first displayed
    // lines; what remains of it is still the front of the log.
    const QStringList log = h.log();
    EXPECT_TRUE(log.front().startsWith('W'));
    EXPECT_LT(log.front().size(), static_cast<int>(wide.size()));
    EXPECT_EQ(log.back(), "line 100");
}

TEST(LogView, AnEntryWiderThanTheLogStillLeavesAtMost101Lines)
{
    WindowHarness h;
    for (int i = 1; i <= 120; ++i)
        h.window().LogLine(i % 10 == 0 ? std::string(120, 'x') : numbered(i));
    EXPECT_LE(h.window().log().displayedLineCount(), 101);
    // 120 is a multiple of ten, so the last entry is a wide one, and it must survive whole.
    EXPECT_EQ(h.log().back(), QString(120, 'x'));
}

} // namespace
