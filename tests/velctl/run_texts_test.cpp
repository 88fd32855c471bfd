/*
 * Pins, line by line, what OutcomeLines returns for an outcome and the status bits passed with it.
 * The bits add reason lines only to a record error.
 */
#include <gtest/gtest.h>

#include "output/run_texts.h"

namespace {

using vel::ctl::OutcomeLines;
using Outcome = vel::ctl::ProgrammingStream::Outcome;
using Lines = std::vector<std::string_view>;

TEST(RunTexts, OutcomesAreWrittenInTheWindowsWording)
{
    EXPECT_EQ(OutcomeLines(Outcome::Complete, 0x4010), (Lines{"Programming Complete"}));
    EXPECT_EQ(OutcomeLines(Outcome::NotInLoaderMode, 0x1000),
              (Lines{"ERROR - System not in Loader Mode", "  Programming Aborted"}));
    EXPECT_EQ(OutcomeLines(Outcome::Timeout, 0), (Lines{"FAILED - Comms Timeout Error Programming VEL"}));
    EXPECT_EQ(OutcomeLines(Outcome::RecordError, 0x4040),
              (Lines{"ERROR - Error during Programming", "  record checksum error", "  Programming Aborted"}));
    // One reason for each set bit: 0x0A42 is 0x0800, 0x0200, 0x0040 and 0x0002, hence four lines
    // between heading and abort.
    EXPECT_EQ(OutcomeLines(Outcome::RecordError, 0x0A42),
              (Lines{"ERROR - Error during Programming", "  record frame length error", "  record framing error",
                     "  record checksum error", "  missing Type 4 record", "  Programming Aborted"}));
}

} // namespace
