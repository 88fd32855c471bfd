/*
 * Changes a simulated unit's IP address through the window and checks that the unit reports the
 * new one, after the update and again at the next locate.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>

#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

TEST(AddressChangeAgainstSim, NewAddressIsShownAndReportedByTheUnitFromThenOn)
{
    ShellFixture app("127.0.0.34");
    vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.0.34:16388", "--unit", "1A07@192.168.1.20"});
    ASSERT_TRUE(sim.ready());
    vel::LoaderWindow& window = app.window();
    auto* box = window.findChild<QCheckBox*>("CBIPaddr");
    auto* address = window.findChild<QLineEdit*>("EIPAddr");

    ASSERT_TRUE(LocateUnits(window, 1));
    EXPECT_EQ(address->text(), "192.168.1.20");

    // The address field takes input only while this box is ticked.
    box->click();
    ASSERT_TRUE(address->isEnabled());
    address->setText("10.1.2.3");
    Click(window, "BUpdateVEL");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return app.log().contains("IP address:          10.1.2.3"); }, 5s));
    EXPECT_EQ(address->text(), "10.1.2.3");
    // A finished update returns the controls to their state before the click.
    EXPECT_FALSE(address->isEnabled());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());

    // The update has already logged this line, so only one more than the present count shows a
    // fresh report.
    const auto reports = app.log().count("IP address:          10.1.2.3");
    Click(window, "Locate");
    ASSERT_TRUE(
        ShellFixture::waitUntil([&] { return app.log().count("IP address:          10.1.2.3") == reports + 1; }, 5s));
}

} // namespace
