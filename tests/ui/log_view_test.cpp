/*
 * Feeds entries to the window's log and checks what the view keeps, shows, copies and exposes to
 * accessibility tools. The harness window starts with one address line in the log, so the expected
 * counts and offsets include it. The limit of 101 applies to displayed lines, while copied and
 * read text joins a wrapped entry back into one line.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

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
    // The address line takes one displayed line; the rest belong to the wide entry.
    const int wrapped = memo.displayedLineCount() - 1;
    ASSERT_GT(wrapped, 1) << "a 200-character entry must wrap in the log";

    for (int i = 1; i <= 100; ++i)
        h.window().LogLine(numbered(i));
    // The hundred short entries leave room for one more line, so just the last displayed piece of
    // the wide entry survives.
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
    // Entry 120 is a multiple of ten, so the last entry is a wide one and must come back as a
    // single string.
    EXPECT_EQ(h.log().back(), QString(120, 'x'));
}

TEST(LogView, CtrlAAndCtrlCCopyEntriesAsLinesAWrappedEntryBeingOne)
{
    WindowHarness h;
    vel::LogView& memo = h.window().log();
    const std::string wrapped =
        "Programming from /home/service/firmware/releases/2024/controller-main-board-v3.7.2.cry";
    h.window().LogLine(wrapped);
    h.window().LogLine("last");
    // The address line and "last" take two lines, so more than three means the long entry takes at
    // least two.
    ASSERT_GT(memo.displayedLineCount(), 3) << "the long entry must wrap";

    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Target address: 127.0.0.1\n" + QString::fromStdString(wrapped) + "\nlast");

    // A drag from the start of the wrapped entry's second displayed line to
    // the end of the log copies from there on.
    QApplication::processEvents();
    const int lineHeight = memo.fontMetrics().height();
    QWidget* viewport = memo.viewport();
    const QPoint end(viewport->width() - 2, viewport->height() - 2);
    // Two and a half line heights down passes the address line and the entry's first piece, and
    // lands in the middle of its second piece.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(4, 4 + 2 * lineHeight + lineHeight / 2));
    QTest::mouseMove(viewport, end);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "2024/controller-main-board-v3.7.2.cry\nlast");
}

TEST(LogView, ItsTextAndSelectionAreReadThroughTheAccessibilityInterface)
{
    WindowHarness h;
    vel::LogView& memo = h.window().log();
    h.window().LogLine("Device Erased");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&memo);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_EQ(accessible->text(QAccessible::Value), "Target address: 127.0.0.1\nDevice Erased");

    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // The address line has 25 characters, the line break one and "Device Erased" 13, which makes
    // 39. The second entry therefore starts at offset 26, and end offsets are exclusive.
    EXPECT_EQ(text->characterCount(), 39);
    EXPECT_EQ(text->text(26, 32), "Device");
    text->setSelection(0, 26, 32);
    EXPECT_EQ(memo.selectedText(), "Device");
    int start = 0;
    int end = 0;
    memo.selectAll();
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 39));
}

TEST(LogView, AnEntryIsLaidOutOnceWhileShownAndABurstIsNeverLaidOut)
{
    WindowHarness h;
    vel::LogView& memo = h.window().log();
    QApplication::processEvents();
    // Nothing is painted between these calls, so entries dropped before the repaint should cost no
    // layout.
    for (int i = 1; i <= 5000; ++i)
        h.window().LogLine(numbered(i));
    memo.viewport()->repaint();
    const std::uint64_t laidOut = memo.layoutsMade();
    // Only what the newest 101 lines come from, and the address line that
    // the harness read at the start.
    EXPECT_LE(laidOut, 102u);

    // Scrolling to the top and selecting everything forces repaints of old lines, which must reuse
    // the layouts already made.
    memo.verticalScrollBar()->setValue(0);
    memo.viewport()->repaint();
    memo.selectAll();
    memo.viewport()->repaint();
    EXPECT_EQ(memo.toPlainText().split('\n').front(), "line 4900");
    EXPECT_EQ(memo.layoutsMade(), laidOut);

    h.window().LogLine("one more");
    memo.viewport()->repaint();
    EXPECT_EQ(memo.layoutsMade(), laidOut + 1);
}

} // namespace
