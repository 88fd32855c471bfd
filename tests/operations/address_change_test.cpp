/*
 * Drives the address-change controls through the screen harness: tick the box, type, press Update,
 * then feed in the unit's answer. A tick fills the field from the selected unit and unlocks it.
 * Update unticks the box, whether or not the text was valid, which locks the field and restores
 * the address known so far; a new address shows once a reply reports it. Requests are compared as
 * hex text: 5AA5, the unit, a two-byte number, the type, then the payload.
 */
#include <gtest/gtest.h>

#include "screen_harness.h"

namespace {

constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// 1A07 at 192.168.1.20 located, the box ticked and the field unlocked; the
// locate carried number 0, so the address request gets number 1.
void tickForUnit(ScreenHarness& h)
{
    h.click("Locate");
    h.answer(0, kUnit, 0x0000);
    h.click("CBIPaddr");
}

void submit(ScreenHarness& h, const char* text)
{
    h.typeAddress(text);
    h.click("BUpdateVEL");
}

// After Update the field is locked again and shows the unit's address.
void expectLockedShowing(ScreenHarness& h, const char* address)
{
    EXPECT_FALSE(h.screen.addressBoxChecked());
    EXPECT_TRUE(h.enabled("CBIPaddr"));
    EXPECT_FALSE(h.enabled("EIPAddr"));
    EXPECT_FALSE(h.enabled("BUpdateVEL"));
    EXPECT_EQ(h.screen.addressText(), address);
}

TEST(AddressChange, TickingTheBoxUnlocksTheFieldWithTheUnitsAddress)
{
    ScreenHarness h;
    tickForUnit(h);
    EXPECT_TRUE(h.screen.addressBoxChecked());
    EXPECT_TRUE(h.enabled("EIPAddr"));
    EXPECT_TRUE(h.enabled("BUpdateVEL"));
    EXPECT_EQ(h.screen.addressText(), "192.168.1.20");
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
        ScreenHarness h;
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
        ScreenHarness h;
        tickForUnit(h);
        submit(h, text);
        EXPECT_EQ(h.sender.sent.size(), 1u);
        // The locate took 0 and the refused text took 1 although nothing was sent, so 2 comes
        // next.
        EXPECT_EQ(h.state().channel.ControlSeq.next(), 2);
        // Emptied, then refilled by the box's uncheck.
        expectLockedShowing(h, "192.168.1.20");
    }
}

TEST(AddressChange, AnswerReportsTheNewAddressAndLocksTheField)
{
    ScreenHarness h;
    tickForUnit(h);
    submit(h, "10.0.0.9");
    h.click("CBIPaddr"); // ticked again while the answer is on its way
    ASSERT_TRUE(h.enabled("EIPAddr"));
    // Drops the lines logged so far, so that the lines read below come from the answer alone.
    h.newLogLines();

    UnitReply answer;
    answer.sequence = h.lastSequence();
    answer.type = 1;
    answer.ip = {10, 0, 0, 9};
    h.reply(answer);
    const Lines lines = h.newLogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], "IP address:          10.0.0.9");
    expectLockedShowing(h, "10.0.0.9");
}

TEST(AddressChange, TickingWithNoListTextUnticksAtOnce)
{
    ScreenHarness h;
    h.click("Locate");
    h.answer(0, kUnit, 0x0000);
    h.setListTextQuietly("");
    const std::string before = h.enabledCommands();
    h.click("CBIPaddr");
    EXPECT_FALSE(h.screen.addressBoxChecked());
    EXPECT_EQ(h.enabledCommands(), before);
}

} // namespace
