/*
 * Checks what the window does with status replies after Locate: the log lines, the entry in the
 * unit list, the address field and the table behind the list. Each test clicks Locate and then
 * feeds replies through the harness, so the replies take the place of units on a network. The list
 * and the table are checked separately because they order and index the units differently.
 */
#include <gtest/gtest.h>

#include "window_harness.h"

namespace {

TEST(StatusReport, FirstUnitIsListedSelectedAppliedAndReportedLineByLine)
{
    WindowHarness h;
    h.click("Locate");
    UnitReply r;
    r.sequence = 0;
    r.type = 0;
    // Two bits at once: 0x4000 gives the "in loader mode" line and 0x0010 the "finished
    // programing" line, each on its own.
    r.status = 0x4010;
    r.dataSequence = 0x0C;
    h.reply(r);
    EXPECT_EQ(h.newLogLines(), (QStringList{"VEL ID:              1A07", "IP address:          192.168.1.20",
                                            "VEL Status:          4010", "  in loader mode",
                                            "  finished programing current record", "Control PDU Seq #:   0",
                                            "Data PDU Seq #:      0C", "______________________________________"}));
    EXPECT_EQ(h.targetList()->count(), 1);
    EXPECT_EQ(h.targetList()->currentText(), "1A07");
    EXPECT_EQ(h.targetList()->currentIndex(), 0);
    EXPECT_EQ(h.edit("EIPAddr")->text(), "192.168.1.20");
    EXPECT_TRUE(h.state().Captured);
}

TEST(StatusReport, ListIsSortedWhileTheTableKeepsArrivalOrder)
{
    WindowHarness h;
    h.click("Locate");
    // The higher ID arrives first, so sorted order and arrival order differ.
    h.answer(0, {0x30, 0x00}, 0);
    h.answer(0, {0x10, 0x00}, 0);
    ASSERT_EQ(h.targetList()->count(), 2);
    EXPECT_EQ(h.targetList()->itemText(0), "1000");
    EXPECT_EQ(h.targetList()->itemText(1), "3000");
    const auto& table = h.state().channel.Targets;
    EXPECT_EQ(table.record(0).targetId(), (vel::TargetId{0x30, 0x00}));
    EXPECT_EQ(table.record(1).targetId(), (vel::TargetId{0x10, 0x00}));
    // The text ends on the unit reported last.
    EXPECT_EQ(h.targetList()->currentText(), "1000");
}

TEST(StatusReport, EveryUnitIsListedBeyondSeventeen)
{
    WindowHarness h;
    h.click("Locate");
    for (std::uint8_t i = 0; i < 40; ++i)
        h.answer(0, {0x20, i}, 0);
    EXPECT_EQ(h.targetList()->count(), 40);
    EXPECT_EQ(h.state().channel.Targets.size(), 40u);
    // The last byte of the ID is the loop counter, so 2027 (0x27 = 39) sits at index 39 of the
    // table.
    EXPECT_EQ(h.state().channel.Targets.FindTarget("2027"), 39);
}

TEST(StatusReport, LaterReplyReplacesTheUnitsRecord)
{
    WindowHarness h;
    h.click("Locate");
    h.answer(0, {0x1A, 0x07}, 0);
    h.click("Locate");
    // Same ID, new status: the record at index 0 is overwritten and the list gains no second
    // entry.
    h.answer(0, {0x1A, 0x07}, 0x4000);
    EXPECT_EQ(h.targetList()->count(), 1);
    EXPECT_EQ(h.state().channel.Targets.record(0).status(), 0x4000);
}

} // namespace
