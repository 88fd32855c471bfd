/*
 * Drives one loader session on fakes, turning each operator action or arriving datagram into the
 * calls the session gets for it. Operator actions first change the fake window or chooser and then
 * call the session, because its handlers may read the screen. Replies built here and raw fuzz
 * datagrams both go through receive(), which compares snapshots taken before and after.
 * checkInvariants() is separate: the caller runs it between events.
 */
#include "reply_path_session.h"

#include <algorithm>

#include "fuzz_invariant.h"
#include "protocol/hex.h"

namespace {

constexpr std::size_t kFileSize = 5 * vel::wire::kRecordSize + 10;

} // namespace

// Only two of the three paths get a file; `missing` stays a name in the directory with nothing
// behind it. `records` comes from the same bytes as `full`, so what a run sends can be compared
// with it.
FirmwareFiles::FirmwareFiles()
    : full(directory / "image.cry"), empty(directory / "empty.cry"), missing(directory / "missing.cry")
{
    const vel::test::Bytes bytes = vel::test::randomBytes(kFileSize, 11);
    vel::test::writeBytes(full, bytes);
    vel::test::writeBytes(empty, {});
    records = vel::test::recordsOf(bytes);
}

ReplyPathSession::ReplyPathSession(const FirmwareFiles& files)
    : sender(files.records),
      session(vel::SessionSeams{window, window, timer, sender, unitLocks, chooser, errors, clock, {}}),
      state(session.state()), ops(session.operations()), files_(files)
{
    // The sender gets the channel before FormCreate() runs, so it is already set up for whatever
    // the session does from there on.
    sender.checkAgainst(state.channel);
    session.FormCreate();
}

void ReplyPathSession::click(vel::Control control)
{
    if (!window.enabled(control))
        return;
    // The sender learns the unit before the click is passed on, since the click itself can start
    // the run and send its first record.
    if (control == vel::Control::Program)
        sender.startRun(session.selectedUnit());
    // The box's check mark changes before its handler runs.
    if (control == vel::Control::AddressBox) {
        window.showOperatorAddressBoxToggle();
        session.addressBoxToggled(window.addressBoxChecked());
    }
    session.click(control);
}

void ReplyPathSession::chooseEntry(std::size_t index)
{
    if (!window.hasEntries())
        return;
    // Any index is usable: with 3 entries, 127 picks entry 1. The empty list is ruled out above,
    // as the modulo would divide by zero.
    const std::string entry = window.entries()[index % window.entries().size()];
    window.showOperatorListText(entry, entry);
    session.targetListEdited({entry.begin(), entry.end()}, true);
}

void ReplyPathSession::typeListText(const std::string& text)
{
    window.showOperatorListText(text, std::nullopt);
    // Each byte one character: what the fuzzer types need not be UTF-8.
    std::u16string typed;
    // The cast through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is signed, it
    // would otherwise widen to 0xFFE9.
    for (const char c : text)
        typed.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    session.targetListEdited(std::move(typed), false);
}

void ReplyPathSession::typeAddress(const std::string& text)
{
    window.showOperatorAddressText(text);
    session.addressEdited(text);
}

void ReplyPathSession::chooseFile(const std::optional<std::filesystem::path>& path)
{
    chooser.next = path ? std::optional<std::string>(path->string()) : std::nullopt;
    session.chooseFile();
}

// The sequence number is read anew for each reply, so it matches the latest request, or is 0 when
// none was issued. Only the reply's stated length is passed on, and receive() applies its checks
// to it.
void ReplyPathSession::answerFrom(std::array<std::uint8_t, 2> id, std::uint8_t type, std::uint16_t status)
{
    UnitReply reply;
    reply.sequence = state.channel.ControlSeq.lastIssued().value_or(0);
    reply.type = type;
    reply.id = id;
    reply.status = status;
    const auto bytes = reply.bytes();
    receive({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(reply.length)});
}

void ReplyPathSession::answer(std::uint8_t type, std::uint16_t status)
{
    const auto unit = session.selectedUnit();
    require(unit.has_value(), "a unit is selected to answer");
    answerFrom(*unit, type, status);
}

// Each state builds on the one before: the three units must be listed before one can be captured,
// and the run needs the capture's answer and a file before Program is clicked. The checks stop the
// fuzzer if a click was ignored, which would leave a later input testing the wrong state.
// UnitsListed needs nothing beyond the three answers.
void ReplyPathSession::enter(Start start)
{
    if (start == Start::NoTarget)
        return;
    click(vel::Control::Locate);
    for (std::array<std::uint8_t, 2> id : {std::array<std::uint8_t, 2>{0x1A, 0x07}, {0x0B, 0x16}, {0x2C, 0x00}})
        answerFrom(id, 0, 0x0000);
    switch (start) {
    case Start::CaptureRunning:
        click(vel::Control::CaptureTarget);
        require(timer.isActive(), "a capture keeps the timer running");
        break;
    case Start::ProgrammingRun:
        click(vel::Control::CaptureTarget);
        answer(3, 0x4000);
        chooseFile(files_.full);
        click(vel::Control::Program);
        require(ops.run.FileOpen() && timer.isActive(), "a run waits for its first acknowledgement");
        break;
    case Start::EraseWaiting:
        click(vel::Control::Erase);
        require(timer.isActive() && timer.interval() == 20000, "an erase waits for its answer");
        break;
    default: break;
    }
}

// The values are matched to Snapshot's fields by position, so both orders must change together.
ReplyPathSession::Snapshot ReplyPathSession::snapshot() const
{
    const auto& channel = state.channel;
    return {channel.ControlSeq.next(), channel.ControlSeq.lastIssued().has_value(),
            channel.CurrentTarget,     window.entries(),
            window.listText(),         timer.isActive(),
            timer.interval(),          sender.attempts(),
            window.enabledControls(),  state.Captured,
            state.FileSelected,        ops.run.FileOpen(),
            window.logLines()};
}

void ReplyPathSession::receive(const std::vector<std::uint8_t>& datagram)
{
    if (datagram.empty())
        return;
    const std::size_t length = std::min(datagram.size(), receiveBuffer_.size());
    std::copy_n(datagram.begin(), length, receiveBuffer_.begin());

    // The length test comes first in the condition below, so a short datagram is never parsed and
    // counts as out of sequence.
    const bool isReply = length >= vel::wire::kReplyFieldsLength;
    const auto expected = state.channel.ControlSeq.lastIssued();
    const bool inSequence =
        isReply && expected && vel::StatusReply::fromDatagram(receiveBuffer_, length).sequence() == *expected;
    Snapshot before = snapshot();

    session.ProcessReply(receiveBuffer_, length);

    // The counter difference is cut to 16 bits, so a step from 0xFFFF to 0x0000 counts as 1.
    const Snapshot after = snapshot();
    // The counter moves only for the requests that a reply sends (the next
    // record after an acknowledgement), one number each.
    require(static_cast<std::uint16_t>(after.nextSequence - before.nextSequence) == after.sends - before.sends,
            "a reply advances the counter only by the requests it sends");
    if (inSequence)
        return;
    // A reply to anything but the latest request is logged in one line; a
    // datagram too short for a reply in at most one.  Neither changes more.
    const std::size_t logged = after.logLines - before.logLines;
    require(isReply ? logged == 1 : logged <= 1, "a refused datagram logs at most its one line");
    // Levelling the log count lets the one comparison cover all the other fields.
    before.logLines = after.logLines;
    require(after == before, "a refused datagram changes nothing but the log");
}

void ReplyPathSession::checkInvariants() const
{
    // The one supervision timer runs only with one of its three intervals.
    if (timer.isActive())
        require(timer.interval() == 500 || timer.interval() == 20000, "a running timer has a known interval");

    // Equal sizes, each record's key listed and no key twice together make table and list match
    // one to one. The binary search and the neighbour comparison both rely on the entries being
    // sorted. If records 0 and 2 shared a key, FindTarget() could not return both indexes, so one
    // of the checks would fail.
    const vel::TargetTable& table = state.channel.Targets;
    const auto& entries = window.entries();
    require(table.size() == entries.size(), "the table has one record per listed unit");
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string key = vel::TargetKey(table.record(i).targetId());
        require(std::binary_search(entries.begin(), entries.end(), key), "every table record is listed");
        require(table.FindTarget(key) == static_cast<int>(i), "no unit has two records");
    }
    require(std::adjacent_find(entries.begin(), entries.end()) == entries.end(), "no unit is listed twice");
    require(entries == state.List.entries, "the screen lists what the session holds");

    const auto progress = ops.run.progress();
    require(progress.acknowledged <= progress.total, "a run never counts more records than its file has");
}
