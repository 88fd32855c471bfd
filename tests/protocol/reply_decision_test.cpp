/*
 * Checks what is done with a unit's reply. The decision looks first at the sequence number, then
 * at the unit, then at the reply type, and it can change the channel by adopting the first unit
 * that answers. The verdict on a programming acknowledgement is tested apart, from the status bits
 * alone.
 */
#include <gtest/gtest.h>

#include "protocol/reply_decision.h"
#include "reply_builder.h"

namespace {

using vel::AcknowledgeVerdict;
using vel::ReplyAction;

class ReplyDecisionTest : public testing::Test {
protected:
    // Uses up numbers as that many requests would, without building them: after n calls the latest
    // is n - 1, modulo 65536.
    void IssueHeaders(int count)
    {
        for (int i = 0; i < count; ++i)
            channel.ControlSeq.issue();
    }

    // The channel is shared by the calls of one test, so a unit adopted by one reply affects the
    // decision on the next.
    ReplyAction Decide(const UnitReply& unit) { return vel::DecideReply(vel::StatusReply(unit.bytes()), channel); }

    static UnitReply Reply(std::uint16_t sequence, vel::TargetId id, std::uint8_t type = 0)
    {
        UnitReply unit;
        unit.sequence = sequence;
        unit.id = id;
        unit.type = type;
        return unit;
    }

    vel::ControlChannel channel;
};

// Number 0 is refused too: before the first header there is no number to match.
TEST_F(ReplyDecisionTest, EveryReplyIsOutOfSequenceBeforeTheFirstHeader)
{
    EXPECT_EQ(Decide(Reply(0, {0x1A, 0x07})), ReplyAction::OutOfSequence);
    EXPECT_EQ(channel.CurrentTarget, vel::kNoTarget);
}

// Being one too old or one too new is equally wrong. After 65536 headers the latest number is
// 65535; one more wraps it to 0.
TEST_F(ReplyDecisionTest, OnlyTheNumberOfTheLatestHeaderIsInSequence)
{
    const struct {
        int headers;
        std::uint16_t replySequence;
        bool inSequence;
    } cases[] = {
        {1, 0, true},         {2, 1, true},      {2, 0, false},    {2, 2, false},
        {65536, 65535, true}, {65536, 0, false}, {65537, 0, true},
    };
    for (const auto& c : cases) {
        // A new channel for each case, or the header counts would add up.
        channel = vel::ControlChannel{};
        IssueHeaders(c.headers);
        const bool inSequence = Decide(Reply(c.replySequence, {0x1A, 0x07})) != ReplyAction::OutOfSequence;
        EXPECT_EQ(inSequence, c.inSequence) << c.headers << " headers, reply " << c.replySequence;
    }
}

TEST_F(ReplyDecisionTest, OutOfSequenceReplyDoesNotAdoptItsUnit)
{
    // The latest number is 1, so reply 0 is stale; it must be refused before its unit could be
    // adopted.
    IssueHeaders(2);
    EXPECT_EQ(Decide(Reply(0, {0x1A, 0x07})), ReplyAction::OutOfSequence);
    EXPECT_EQ(channel.CurrentTarget, vel::kNoTarget);
}

TEST_F(ReplyDecisionTest, FirstUnitAnsweringALocateBecomesCurrentAndOthersAreOnlyReported)
{
    // One Locate is answered by several units with the same number, so the number stays valid
    // after the first answer.
    IssueHeaders(1);

    EXPECT_EQ(Decide(Reply(0, {0x30, 0x00})), ReplyAction::Locate);
    EXPECT_EQ(Decide(Reply(0, {0x10, 0x00})), ReplyAction::ReportOtherUnit);
    EXPECT_EQ(Decide(Reply(0, {0x20, 0x00})), ReplyAction::ReportOtherUnit);
    EXPECT_EQ(channel.CurrentTarget, (vel::TargetId{0x30, 0x00}));
}

TEST_F(ReplyDecisionTest, ReplyOfAnotherUnitThanTheCurrentTargetIsOnlyReported)
{
    IssueHeaders(1);
    channel.CurrentTarget = {0x30, 0x00};

    // Type 4 would be an acknowledgement from the current target; from another unit the type plays
    // no part.
    EXPECT_EQ(Decide(Reply(0, {0x1A, 0x07}, 4)), ReplyAction::ReportOtherUnit);
    EXPECT_EQ(channel.CurrentTarget, (vel::TargetId{0x30, 0x00}));
}

TEST_F(ReplyDecisionTest, ReplyTypeOfTheCurrentTargetChoosesTheAction)
{
    IssueHeaders(1);
    channel.CurrentTarget = {0x1A, 0x07};

    const struct {
        std::uint8_t type;
        ReplyAction action;
    } cases[] = {
        {0, ReplyAction::Locate},      {1, ReplyAction::SetIpAddress},       {2, ReplyAction::InvalidateProgram},
        {3, ReplyAction::Capture},     {4, ReplyAction::ProgramAcknowledge}, {5, ReplyAction::ShowAddressOnly},
        {6, ReplyAction::EraseDevice}, {7, ReplyAction::EraseProgramMemory}, {8, ReplyAction::EraseDataMemory},
        {9, ReplyAction::Reset},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decide(Reply(0, {0x1A, 0x07}, c.type)), c.action) << int(c.type);

    // Types from 10 up are treated like type 5. The counter is an int because a uint8_t would wrap
    // at 255 and never end the loop.
    for (int type = 10; type <= 255; ++type) {
        EXPECT_EQ(Decide(Reply(0, {0x1A, 0x07}, static_cast<std::uint8_t>(type))), ReplyAction::ShowAddressOnly)
            << type;
    }
}

TEST(ReplyDecision, OutOfSequenceLineNamesTheNumberInDecimal)
{
    EXPECT_EQ(vel::OutOfSequenceLine(5), "**ERROR Out of Sequence Control PDU Seq: 5");
    EXPECT_EQ(vel::OutOfSequenceLine(65535), "**ERROR Out of Sequence Control PDU Seq: 65535");
}

TEST(ReplyDecision, AcknowledgementVerdictFollowsTheStatusBits)
{
    // 0x1000 decides first: 0x5A42 also has 0x4000 and the four error bits 0x0800, 0x0200, 0x0040
    // and 0x0002, yet means not in loader mode. Any one error bit is enough for a record error.
    // 0xE5BD sets every bit except those five and is accepted.
    const struct {
        std::uint16_t status;
        AcknowledgeVerdict verdict;
    } cases[] = {
        {0x1000, AcknowledgeVerdict::NotInLoaderMode}, {0x5A42, AcknowledgeVerdict::NotInLoaderMode},
        {0x0800, AcknowledgeVerdict::RecordError},     {0x0200, AcknowledgeVerdict::RecordError},
        {0x0040, AcknowledgeVerdict::RecordError},     {0x0002, AcknowledgeVerdict::RecordError},
        {0x4040, AcknowledgeVerdict::RecordError},     {0x4100, AcknowledgeVerdict::Accepted},
        {0x4010, AcknowledgeVerdict::Accepted},        {0x4000, AcknowledgeVerdict::Accepted},
        {0xE5BD, AcknowledgeVerdict::Accepted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vel::JudgeAcknowledgement(c.status), c.verdict) << std::hex << c.status;
}

} // namespace
