/*
 * Takes a received datagram through a length check, parsing and a decision, then hands the reply
 * to the object that carries out that action. The decision depends on the control channel's state,
 * so replies are judged against the requests issued so far. Cases that report a status go through
 * the target list first and refresh the address field last.
 */
#include "operations/reply_dispatcher.h"

#include "diagnostics/diagnostics.h"
#include "operations/reply_diagnostic.h"
#include "protocol/reply_decision.h"

namespace vel {

void ReplyDispatcher::ProcessReply(const DatagramBuffer& receiveBuffer, std::size_t length)
{
    OperatorWindow& window = context_.window;
    if (length < wire::kReplyFieldsLength) {
        Diagnose(DiagnosticArea::Operations,
                 [&] { return "dropped a datagram of " + std::to_string(length) + " bytes"; });
        // Each drop reaches the diagnostics, while the operator's log gets a line when the notice
        // returns one.
        if (const auto line = shortDatagrams_.dropped(length))
            window.LogLine(*line);
        return;
    }
    const StatusReply reply = StatusReply::fromDatagram(receiveBuffer, length);

    const ReplyAction action = DecideReply(reply, context_.channel());
    Diagnose(DiagnosticArea::Operations, [&] { return ReplyDiagnostic(reply, action); });
    switch (action) {
    case ReplyAction::OutOfSequence: window.LogLine(OutOfSequenceLine(reply.sequence())); return;
    case ReplyAction::ReportOtherUnit:
        // The status is not applied to the commands here; they change just when ShowStatus has to
        // select the first entry.
        selection_.ShowStatus(reply);
        context_.ShowTargetIP();
        return;
    case ReplyAction::Locate:
    case ReplyAction::Capture:
    case ReplyAction::Reset: reportAndApply(reply); return;
    case ReplyAction::SetIpAddress: address_.AddressAnswered(reply); return;
    case ReplyAction::InvalidateProgram:
        context_.state.Captured = false;
        window.LogLine("VEL program space invalidated");
        selection_.ShowStatus(reply);
        context_.ShowTargetIP();
        return;
    case ReplyAction::ProgramAcknowledge: run_.Acknowledge(reply); return;
    case ReplyAction::EraseDevice:
    case ReplyAction::EraseProgramMemory:
    case ReplyAction::EraseDataMemory: erase_.EraseAnswered(reply, action); return;
    case ReplyAction::ShowAddressOnly: context_.ShowTargetIP(); return;
    }
}

void ReplyDispatcher::reportAndApply(const StatusReply& reply)
{
    selection_.ShowStatus(reply);
    // ShowStatus may select the first entry and set the commands from that entry's record, so this
    // reply's status is applied after it and has the last word.
    availability_.ApplyStatus(reply.status());
    context_.ShowTargetIP();
}

} // namespace vel
