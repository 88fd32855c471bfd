#include <gtest/gtest.h>

#include "window_harness.h"

namespace {

const char* const kTargetCommands = "Locate BLDR_Mode BResetVEL BErase BEraseEE BErasePRG CBIPaddr";

TEST(CommandAvailability, StatusWithoutLoaderModeEnablesTheTargetCommands)
{
    WindowHarness h;
    h.state().Captured = true;
    h.operations().availability.ApplyStatus(0x0000);
    EXPECT_EQ(h.enabledCommands(), kTargetCommands);
    EXPECT_FALSE(h.state().Captured);
}

TEST(CommandAvailability, LoaderModeEndsCaptureAndEnablesProgramOnceAFileIsChosen)
{
    WindowHarness h;
    h.click("BLDR_Mode");
    ASSERT_TRUE(h.timer.isActive());
    h.operations().availability.ApplyStatus(0x4000);
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_TRUE(h.state().Captured);
    EXPECT_EQ(h.enabledCommands(), kTargetCommands);

    h.state().FileSelected = true;
    h.operations().availability.ApplyStatus(0x4000);
    EXPECT_TRUE(h.button("BProgram")->isEnabled());
}

TEST(CommandAvailability, DisableCommandsLeavesCaptureAndStopCaptureAlone)
{
    WindowHarness h;
    h.click("BLDR_Mode");
    h.operations().availability.ApplyStatus(0x0000);
    h.button("StopCapture")->setEnabled(true);
    h.operations().availability.DisableCommands();
    EXPECT_EQ(h.enabledCommands(), "BLDR_Mode StopCapture");
}

TEST(CommandAvailability, UncheckingTheAddressBoxRunsItsClickHandler)
{
    WindowHarness h;
    h.click("Locate");
    h.answer(0, {0x1A, 0x07}, 0x0000);
    h.click("CBIPaddr");
    ASSERT_TRUE(h.addressBox()->isChecked());
    ASSERT_TRUE(h.edit("EIPAddr")->isEnabled());
    h.edit("EIPAddr")->setText("10.0.0.9");
    h.operations().availability.ApplyStatus(0x0000);
    EXPECT_FALSE(h.addressBox()->isChecked());
    EXPECT_FALSE(h.edit("EIPAddr")->isEnabled());
    EXPECT_FALSE(h.button("BUpdateVEL")->isEnabled());
    // The handler refreshed the field from the selected unit.
    EXPECT_EQ(h.edit("EIPAddr")->text(), "192.168.1.20");
}

} // namespace
