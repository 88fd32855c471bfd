/*
 * Compares a freshly made loader window with a table of expected controls and with fixed texts,
 * sizes, tab order and enabled states. Each test builds its own WindowHarness, so a change such as
 * the resize stays within its test. Two tests walk the same table: one checks the controls one by
 * one, the other whether the window's minimum size holds them all.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>

#include "window_harness.h"

namespace {

struct Placement {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption; // text of a button, check box or group box
};

// EIPAddr belongs to Form1 although it lies over GroupBox1. In the window the box starts at x 8 +
// 8 = 16, y 0 + 320 = 320, so the field at 176, 368 falls inside it, between CBIPaddr and
// BUpdateVEL. Moving Panel2 or the box does not move the field.
const Placement kPlacements[] = {
    {"Panel2", "Form1", {8, 0, 385, 449}, nullptr},
    {"Panel3", "Panel2", {8, 8, 369, 41}, nullptr},
    {"ESource", "Panel3", {40, 8, 321, 21}, nullptr},
    {"BSource", "Panel3", {7, 10, 26, 17}, "File"},
    {"BProgram", "Panel2", {296, 56, 80, 25}, "Program"},
    {"BErase", "Panel2", {8, 56, 80, 25}, "Erase"},
    {"BEraseEE", "Panel2", {104, 56, 80, 25}, "Erase Data"},
    {"BErasePRG", "Panel2", {200, 56, 80, 25}, "Erase Program"},
    {"Memo1", "Panel2", {8, 88, 369, 225}, nullptr},
    {"GroupBox1", "Panel2", {8, 320, 369, 81}, " Configure VEL "},
    {"CBIPaddr", "GroupBox1", {8, 50, 113, 17}, "Modify IP Address"},
    {"BUpdateVEL", "GroupBox1", {304, 48, 49, 21}, "Update"},
    {"CVELselect", "GroupBox1", {104, 14, 225, 21}, nullptr},
    {"BLDR_Mode", "Panel2", {8, 418, 84, 25}, "Capture Target"},
    {"StopCapture", "Panel2", {104, 418, 84, 25}, "Stop Capture"},
    {"Locate", "Panel2", {198, 418, 84, 25}, "Locate VEL"},
    {"BResetVEL", "Panel2", {293, 418, 84, 25}, "Reset VEL"},
    {"EIPAddr", "Form1", {176, 368, 129, 21}, nullptr},
    {"RunProgress", "Panel2", {8, 403, 369, 13}, nullptr},
};

TEST(Layout, EveryControlHasItsNameParentPositionAndCaption)
{
    WindowHarness h;
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        auto* widget = h.window().findChild<QWidget*>(p.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), p.parent);
        EXPECT_EQ(widget->geometry(), p.geometry);
        if (!p.caption)
            continue;
        // A check box is a QAbstractButton too, so of the captioned rows only GroupBox1 reaches
        // the else branch. A caption on another kind of widget would make the cast there null.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), p.caption);
            // The caption must fit its control unclipped.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), widget->width() - 2);
        } else {
            EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), p.caption);
        }
    }
}

TEST(Layout, TheWindowNeverShrinksBelowWhatShowsEveryControl)
{
    WindowHarness h;
    const QRect smallest({0, 0}, h.window().minimumSize());
    for (const Placement& p : kPlacements) {
        auto* widget = h.window().findChild<QWidget*>(p.name);
        // Geometry is relative to the parent, so nested offsets must be added up: BSource is at x
        // 7 + 8 + 8 = 23, y 10 + 8 + 0 = 18 in the window.
        const QRect onWindow(widget->mapTo(&h.window(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(smallest.contains(onWindow)) << p.name;
    }
    h.window().resize(100, 100);
    EXPECT_EQ(h.window().size(), h.window().minimumSize());
}

TEST(Layout, TheProgressStripHoldsTheLongestTextOfARunBetweenTheGroupBoxAndTheCommands)
{
    WindowHarness h;
    const QWidget& strip = h.window().runProgress();
    const QString longest = QString::fromUtf8("100 % · 99,999,999 of 99,999,999 records · 99,999 min 59 s left");
    EXPECT_LE(strip.fontMetrics().horizontalAdvance(longest), strip.width() - 4);
    EXPECT_LE(strip.fontMetrics().height(), strip.height());
    // All three are children of Panel2, so their coordinates compare directly. QRect::bottom() is
    // top + height - 1: the box ends at 400, the strip covers 403 to 415 and the buttons start at
    // 418.
    const QRect groupBox = h.window().findChild<QWidget*>("GroupBox1")->geometry();
    EXPECT_GT(strip.geometry().top(), groupBox.bottom());
    EXPECT_LT(strip.geometry().bottom(), h.button("BLDR_Mode")->geometry().top());
}

TEST(Layout, WindowCaptionSizeAndLogSettings)
{
    WindowHarness h;
    EXPECT_EQ(h.window().objectName(), "Form1");
    EXPECT_EQ(h.window().windowTitle(), "Quorvane  Ethernet Loader Utility");
    EXPECT_EQ(h.window().size(), QSize(401, 455));
    auto* memo = h.window().findChild<vel::LogView*>("Memo1");
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // QFontInfo describes the font really matched, while font() holds what was requested.
    EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
    EXPECT_EQ(memo->font().pixelSize(), 11);
}

TEST(Layout, TabOrderRunsThroughThePanelsThenTheAddressField)
{
    WindowHarness h;
    const QStringList expected{"ESource",   "BSource",     "BProgram", "BErase",     "BEraseEE",
                               "BErasePRG", "Memo1",       "CBIPaddr", "BUpdateVEL", "CVELselect",
                               "BLDR_Mode", "StopCapture", "Locate",   "BResetVEL",  "EIPAddr"};
    QStringList chain;
    QWidget* widget = h.window().findChild<QWidget*>("ESource");
    // The focus chain is a ring that also holds widgets not listed above, which are skipped. The
    // step limit ends the walk if an expected name never turns up.
    for (int steps = 0; steps < 200 && chain.size() < expected.size(); ++steps) {
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);
}

TEST(Layout, StartsWithOnlyLocateCaptureAndFileAvailable)
{
    WindowHarness h;
    // The File button is not part of this list of commands, so it is checked by itself.
    EXPECT_EQ(h.enabledCommands(), "Locate BLDR_Mode");
    EXPECT_TRUE(h.button("BSource")->isEnabled());
    EXPECT_TRUE(h.targetList()->isEnabled());
    EXPECT_FALSE(h.addressBox()->isChecked());
    EXPECT_EQ(h.log(), QStringList{"Target address: 127.0.0.1"});
    EXPECT_TRUE(h.edit("EIPAddr")->text().isEmpty());
    EXPECT_EQ(h.targetList()->count(), 0);
}

} // namespace
