/*
 * Checks how a unit's status word decides which controls are enabled, mostly by calling
 * ApplyStatus directly rather than through a reply. Bit 0x4000, loader mode, sets Captured, stops
 * the capture repeat and allows Program once a file is chosen; status 0 clears Captured. Applying
 * a status also unticks the address box, which runs the box's own click handler.
 */
#include <gtest/gtest.h>

#include "screen_harness.h"

namespace {

const char* const kTargetCommands = "Locate BLDR_Mode BResetVEL BErase BEraseEE BErasePRG CBIPaddr";

TEST(CommandAvailability, StatusWithoutLoaderModeEnablesTheTargetCommands)
{
    ScreenHarness h;
    h.state().Captured = true;
    h.operations().availability.ApplyStatus(0x0000);
    EXPECT_EQ(h.enabledCommands(), kTargetCommands);
    EXPECT_FALSE(h.state().Captured);
}

TEST(CommandAvailability, LoaderModeEndsCaptureAndEnablesProgramOnceAFileIsChosen)
{
    ScreenHarness h;
    h.click("BLDR_Mode");
    ASSERT_TRUE(h.timer.isActive());
    h.operations().availability.ApplyStatus(0x4000);
    EXPECT_FALSE(h.timer.isActive());
    EXPECT_TRUE(h.state().Captured);
    EXPECT_EQ(h.enabledCommands(), kTargetCommands);

    // Set directly in the state, not through the file dialog, so the status is applied again to
    // bring Program up to date.
    h.state().FileSelected = true;
    h.operations().availability.ApplyStatus(0x4000);
    EXPECT_TRUE(h.enabled("BProgram"));
}

TEST(CommandAvailability, DisableCommandsLeavesCaptureAndStopCaptureAlone)
{
    ScreenHarness h;
    h.click("BLDR_Mode");
    h.operations().availability.ApplyStatus(0x0000);
    // Switched on by hand, so the check below does not depend on what ApplyStatus did to it.
    h.screen.setControlEnabled(vel::Control::StopCapture, true);
    h.operations().availability.DisableCommands();
    EXPECT_EQ(h.enabledCommands(), "BLDR_Mode StopCapture");
}

TEST(CommandAvailability, UncheckingTheAddressBoxRunsItsClickHandler)
{
    ScreenHarness h;
    h.click("Locate");
    h.answer(0, {0x1A, 0x07}, 0x0000);
    h.click("CBIPaddr");
    ASSERT_TRUE(h.screen.addressBoxChecked());
    ASSERT_TRUE(h.enabled("EIPAddr"));
    h.typeAddress("10.0.0.9");
    h.operations().availability.ApplyStatus(0x0000);
    EXPECT_FALSE(h.screen.addressBoxChecked());
    EXPECT_FALSE(h.enabled("EIPAddr"));
    EXPECT_FALSE(h.enabled("BUpdateVEL"));
    // The handler refreshed the field from the selected unit.
    EXPECT_EQ(h.screen.addressText(), "192.168.1.20");
}

} // namespace
