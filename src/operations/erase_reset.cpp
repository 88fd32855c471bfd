/*
 * Sends erase and reset requests to the selected unit and handles the erase's outcome. An erase
 * holds the unit and arms a watchdog; either the answer or the watchdog then stops the timer,
 * frees the unit and restores the commands. A reset holds its lock only while sending.
 */
#include "operations/erase_reset.h"

#include <exception>

#include "diagnostics/diagnostics.h"
#include "operations/unit_hold.h"
#include "protocol/control_request.h"
#include "protocol/programming_texts.h"

namespace vel {
namespace {

constexpr int kWatchdogMs = 20000;

std::string_view erasedLine(ReplyAction action)
{
    switch (action) {
    case ReplyAction::EraseProgramMemory: return "PGM Memory Only Erased";
    case ReplyAction::EraseDataMemory: return "EEPROM Erased";
    default: return "Device Erased";
    }
}

} // namespace

void EraseReset::sendErase(wire::Command command)
{
    // The run has to end first, because the timer and the unit's hold taken below are its own
    // until then.
    run_.Abort(programming_text::kAborted);
    if (const auto unit = SelectedUnit(context_); unit && !HoldUnit(context_, *unit))
        return;
    const std::size_t offset = context_.buildHeaderForSelection();
    if (offset == 0)
        return;
    try {
        context_.sendRequest(FinishRequest(context_.channel().Request, command));
    } catch (const std::exception&) {
        // No erase is under way: the unit is free again.
        ReleaseUnit(context_);
        throw;
    }
    // Done only after the send succeeded, so a failed one leaves the commands as they were.
    availability_.DisableCommands();
    context_.timer.arm([this] { CatchEraseError(); }, kWatchdogMs);
    Diagnose(DiagnosticArea::Operations, [] { return "erase watchdog armed: " + std::to_string(kWatchdogMs) + " ms"; });
}

void EraseReset::CatchEraseError()
{
    Diagnose(DiagnosticArea::Operations, [] { return "erase watchdog fired"; });
    // A status of 0 lacks the loader bit, so the erases, Locate and Reset come back but Program
    // stays off.
    availability_.ApplyStatus(0);
    context_.timer.stop();
    ReleaseUnit(context_);
    context_.window.LogLine("ERROR - No response to ERASE command");
}

void EraseReset::BResetVELClick()
{
    const auto unit = SelectedUnit(context_);
    if (!unit)
        return;
    const RequestUnitLock lock(context_, *unit);
    if (!lock.locked())
        return;
    context_.buildHeaderForSelection();
    context_.sendRequest(FinishRequest(context_.channel().Request, wire::Command::Reset));
}

void EraseReset::EraseAnswered(const StatusReply& reply, ReplyAction action)
{
    // The commands are set before the report is written.
    // During a programming run the timer and the unit's lock are the run's.
    if (!context_.state.FileOpen()) {
        // Stops the watchdog, which would otherwise report a missing response.
        context_.timer.stop();
        ReleaseUnit(context_);
    }
    context_.window.LogLine(erasedLine(action));
    availability_.ApplyStatus(reply.status());
    selection_.ShowStatus(reply);
    context_.ShowTargetIP();
}

} // namespace vel
