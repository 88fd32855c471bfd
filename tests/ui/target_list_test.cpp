/*
 * Drives the editable unit list as an operator would, by typing, deleting and choosing, and checks
 * which unit is then applied. The fixture leaves two units listed, and each test looks at the
 * text, the index, the captured flag or the enabled commands afterwards. An index of -1 means the
 * text matches no entry.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "window_harness.h"

namespace {

// Two units listed: 1A07 in loader mode, 2B00 not; the list ends on 2B00.
class TargetListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.click("Locate");
        h.answer(0, {0x1A, 0x07}, 0x4000);
        h.answer(0, {0x2B, 0x00}, 0x0000);
        ASSERT_EQ(h.targetList()->currentText(), "2B00");
        // Cleared so that a test finding it true knows its own action applied 1A07.
        h.state().Captured = false;
    }

    QLineEdit* edit() { return h.targetList()->lineEdit(); }

    WindowHarness h;
};

TEST_F(TargetListTest, TypingAPrefixCompletesTheKeyAndAppliesThatUnitsStatus)
{
    edit()->selectAll();
    // Lower case on purpose: "1a" still has to complete to 1A07.
    QTest::keyClicks(edit(), "1a");
    EXPECT_EQ(h.targetList()->currentText(), "1A07");
    EXPECT_EQ(h.targetList()->currentIndex(), 0);
    EXPECT_TRUE(h.state().Captured);
    EXPECT_EQ(h.edit("EIPAddr")->text(), "192.168.1.20");
}

TEST_F(TargetListTest, TypingTextThatMatchesNoEntryDisablesTheCommands)
{
    edit()->selectAll();
    QTest::keyClicks(edit(), "9");
    EXPECT_EQ(h.targetList()->currentText(), "9");
    EXPECT_EQ(h.targetList()->currentIndex(), -1);
    EXPECT_EQ(h.enabledCommands(), "BLDR_Mode");
}

TEST_F(TargetListTest, BackspaceDeselectsAndRunsTheChangeHandler)
{
    // Moves the cursor to the end without selecting, so Backspace removes just the last digit:
    // 2B00 becomes 2B0, which is no entry.
    edit()->end(false);
    QTest::keyClick(edit(), Qt::Key_Backspace);
    EXPECT_EQ(h.targetList()->currentText(), "2B0");
    EXPECT_EQ(h.targetList()->currentIndex(), -1);
    EXPECT_EQ(h.enabledCommands(), "BLDR_Mode");
}

TEST_F(TargetListTest, ChoosingFromTheDropDownAppliesThatUnit)
{
    h.targetList()->setCurrentIndex(0);
    EXPECT_FALSE(h.state().Captured) << "a change made from code must not run the handler";
    // Qt emits activated only when the user picks an entry, so the test emits it to play that
    // part.
    emit h.targetList()->activated(0);
    EXPECT_TRUE(h.state().Captured);
}

TEST_F(TargetListTest, AReportAfterDeselectingAppliesTheFirstEntryFirst)
{
    edit()->selectAll();
    QTest::keyClicks(edit(), "9");
    ASSERT_EQ(h.enabledCommands(), "BLDR_Mode");
    h.click("Locate");
    h.answer(0, {0x2B, 0x00}, 0x0000);
    // The first entry (1A07, loader mode) was selected and applied before the
    // report set the text to the reporting unit.
    EXPECT_EQ(h.targetList()->currentText(), "2B00");
    // 2B00 sorts after 1A07, hence index 1.
    EXPECT_EQ(h.targetList()->currentIndex(), 1);
}

} // namespace
