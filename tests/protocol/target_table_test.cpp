/*
 * Pins how the table of units that have answered is filled, searched and updated. AddTarget
 * appends a record, FindTarget turns list text into that record's index or -1, and UpdateTarget
 * overwrites the record whose ID matches the reply. Indexes follow the order of adding, so the
 * tests use them directly with record(). Replies are built as bytes and parsed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "protocol/target_table.h"
#include "reply_builder.h"

namespace {

// Fields other than the ID and status keep UnitReply's defaults.
vel::StatusReply ReplyFrom(vel::TargetId id, std::uint16_t status = 0)
{
    UnitReply reply;
    reply.id = id;
    reply.status = status;
    return vel::StatusReply(reply.bytes());
}

TEST(TargetTable, EmptyTextSelectsNothingEvenWithUnitZeroListed)
{
    vel::TargetTable table;
    table.AddTarget(ReplyFrom({0x00, 0x00}));
    // Empty text must not be read as the number 0, or it would select unit 0000, as the text "0"
    // rightly does below.
    EXPECT_EQ(table.FindTarget(std::string_view("")), -1);
    EXPECT_EQ(table.FindTarget(std::u16string_view(u"")), -1);
    EXPECT_EQ(table.FindTarget(std::string_view("0")), 0);
}

TEST(TargetTable, ListTextSelectsUnitByLow16BitsOfItsValue)
{
    vel::TargetTable table;
    table.AddTarget(ReplyFrom({0x1A, 0x07}));
    table.AddTarget(ReplyFrom({0x55, 0x53}));

    // "11A07" is 0x11A07, whose low 16 bits are 0x1A07. "ZZZZ" fits a digit value of 35 for Z: 35
    // * 0x1111 = 0x25553, which leaves 0x5553. "1A0" is 0x01A0, so a shortened ID is no prefix
    // match.
    const struct {
        const char* text;
        int index;
    } cases[] = {{"1A07", 0}, {"1a07", 0}, {"01A07", 0}, {"11A07", 0},
                 {"ZZZZ", 1}, {"5553", 1}, {"1A08", -1}, {"1A0", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(table.FindTarget(std::string_view(c.text)), c.index) << c.text;

    EXPECT_EQ(table.FindTarget(std::u16string_view(u"1a07")), 0);
}

TEST(TargetTable, ZZZZSelectsNothingWithoutUnit5553)
{
    vel::TargetTable table;
    table.AddTarget(ReplyFrom({0x1A, 0x07}));
    // "ZZZZ" is looked up like other text and matches only when a unit has the ID it works out to.
    EXPECT_EQ(table.FindTarget(std::string_view("ZZZZ")), -1);
}

TEST(TargetTable, KeepsUnitsInTheOrderFirstHeard)
{
    vel::TargetTable table;
    // The higher ID goes in first, so a table sorted by ID would fail here.
    table.AddTarget(ReplyFrom({0x30, 0x00}));
    table.AddTarget(ReplyFrom({0x10, 0x00}));

    EXPECT_EQ(table.FindTarget(std::string_view("3000")), 0);
    EXPECT_EQ(table.FindTarget(std::string_view("1000")), 1);
    EXPECT_EQ(table.record(0).targetId(), (vel::TargetId{0x30, 0x00}));
}

TEST(TargetTable, FirstRecordOfAUnitWinsForFindAndUpdate)
{
    vel::TargetTable table;
    table.AddTarget(ReplyFrom({0x1A, 0x07}, 0x4000));
    // Adding an ID again appends a second record; it neither replaces the first nor is refused.
    table.AddTarget(ReplyFrom({0x1A, 0x07}, 0x2000));

    EXPECT_EQ(table.FindTarget(std::string_view("1A07")), 0);

    table.UpdateTarget(ReplyFrom({0x1A, 0x07}, 0x0010));
    EXPECT_EQ(table.record(0).status(), 0x0010);
    EXPECT_EQ(table.record(1).status(), 0x2000);
}

TEST(TargetTable, UpdateReplacesTheWholeRecordOfThatUnitOnly)
{
    vel::TargetTable table;
    table.AddTarget(ReplyFrom({0x30, 0x00}, 0x4000));
    table.AddTarget(ReplyFrom({0x10, 0x00}, 0x4000));

    // The address and sequence number change along with the status, so the byte comparison below
    // catches an update that copies the status alone.
    UnitReply later;
    later.id = {0x10, 0x00};
    later.ip = {10, 0, 0, 9};
    later.status = 0x2000;
    later.sequence = 7;
    table.UpdateTarget(vel::StatusReply(later.bytes()));

    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.record(1).bytes(), later.bytes());
    EXPECT_EQ(table.record(0).status(), 0x4000);
}

TEST(TargetTable, UpdateOfAnUnknownUnitChangesNothing)
{
    vel::TargetTable table;
    table.AddTarget(ReplyFrom({0x30, 0x00}, 0x4000));

    table.UpdateTarget(ReplyFrom({0x10, 0x00}, 0x2000));

    // An update never adds a record; size and content both stay as they were.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.record(0).targetId(), (vel::TargetId{0x30, 0x00}));
    EXPECT_EQ(table.record(0).status(), 0x4000);
}

TEST(TargetTable, StoresAndFindsMoreThanSeventeenUnits)
{
    constexpr int kUnits = 40;
    vel::TargetTable table;
    for (int i = 0; i < kUnits; ++i)
        table.AddTarget(ReplyFrom({0x10, static_cast<std::uint8_t>(i)}));

    ASSERT_EQ(table.size(), static_cast<std::size_t>(kUnits));
    for (int i = 0; i < kUnits; ++i) {
        // Four hex digits and the terminating null; the last unit, 39, gives "1027".
        char key[5];
        std::snprintf(key, sizeof key, "10%02X", i);
        EXPECT_EQ(table.FindTarget(std::string_view(key)), i) << key;
    }
}

} // namespace
