#include <gtest/gtest.h>

#include "window_harness.h"

namespace {

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// 1A07 at 192.168.1.20 located, the box ticked and the field unlocked; the
// locate carried number 0, so the address request gets number 1.
void tickForUnit(WindowHarness& h)
{
    h.click("Locate");
    h.answer(0, kUnit, 0x0000);
    h.click("CBIPaddr");
}

void submit(WindowHarness& h, const char* text)
{
    h.edit("EIPAddr")->setText(QString::fromLatin1(text));
    h.click("BUpdateVEL");
}

// After Update the field is locked again and shows the unit's address.
void expectLockedShowing(WindowHarness& h, const char* address)
{
    EXPECT_FALSE(h.addressBox()->isChecked());
    EXPECT_TRUE(h.addressBox()->isEnabled());
    EXPECT_FALSE(h.edit("EIPAddr")->isEnabled());
    EXPECT_FALSE(h.button("BUpdateVEL")->isEnabled());
    EXPECT_EQ(h.edit("EIPAddr")->text(), address);
}

TEST(AddressChange, TickingTheBoxUnlocksTheFieldWithTheUnitsAddress)
{
    WindowHarness h;
    tickForUnit(h);
    EXPECT_TRUE(h.addressBox()->isChecked());
    EXPECT_TRUE(h.edit("EIPAddr")->isEnabled());
    EXPECT_TRUE(h.button("BUpdateVEL")->isEnabled());
    EXPECT_EQ(h.edit("EIPAddr")->text(), "192.168.1.20");
}

TEST(AddressChange, ValidTextIsSentAsFourOctets)
{
    struct Case {
        const char* text;
        const char* request;
    };
    const Case cases[] = {
        {"192.168.1.20", "5AA51A07000101C0A80114"},
        {" 10.0.0.1", "5AA51A070001010A000001"},
        {"0xC0.0xA8.1.020", "5AA51A07000101C0A80114"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowHarness h;
        tickForUnit(h);
        submit(h, c.text);
        EXPECT_EQ(h.sender.sent.size(), 2u);
        EXPECT_EQ(h.sender.sent.back(), c.request);
        expectLockedShowing(h, "192.168.1.20");
    }
}

TEST(AddressChange, InvalidTextSendsNothingButUsesANumber)
{
    for (const char* text : {"192.168.1", "192.168.1.256", "192.168..20", "a.b.c.d", "10.0.0.1 ", "-1.0.0.1"}) {
        SCOPED_TRACE(text);
        WindowHarness h;
        tickForUnit(h);
        submit(h, text);
        EXPECT_EQ(h.sender.sent.size(), 1u);
        EXPECT_EQ(h.state().channel.ControlSeq.next(), 2);
        // Emptied, then refilled by the box's uncheck.
        expectLockedShowing(h, "192.168.1.20");
    }
}

TEST(AddressChange, AnswerReportsTheNewAddressAndLocksTheField)
{
    WindowHarness h;
    tickForUnit(h);
    submit(h, "10.0.0.9");
    h.click("CBIPaddr"); // ticked again while the answer is on its way
    ASSERT_TRUE(h.edit("EIPAddr")->isEnabled());
    h.newLogLines();

    UnitReply answer;
    answer.sequence = h.lastSequence();
    answer.type = 1;
    answer.ip = {10, 0, 0, 9};
    h.reply(answer);
    const QStringList lines = h.newLogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], "IP address:          10.0.0.9");
    expectLockedShowing(h, "10.0.0.9");
}

TEST(AddressChange, TickingWithNoListTextUnticksAtOnce)
{
    WindowHarness h;
    h.click("Locate");
    h.answer(0, kUnit, 0x0000);
    h.targetList()->setCurrentIndex(-1);
    h.targetList()->setEditText("");
    const std::string before = h.enabledCommands();
    h.click("CBIPaddr");
    EXPECT_FALSE(h.addressBox()->isChecked());
    EXPECT_EQ(h.enabledCommands(), before);
}

} // namespace
