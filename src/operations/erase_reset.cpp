#include "operations/erase_reset.h"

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
    run_.Abort(programming_text::kAborted);
    const std::size_t offset = context_.buildHeaderForSelection();
    if (offset == 0)
        return;
    context_.channel().Request[offset] = wire::code(command);
    context_.sendRequest(wire::kHeaderLength);
    availability_.DisableCommands();
    context_.timer.arm([this] { CatchEraseError(); }, kWatchdogMs);
}

void EraseReset::CatchEraseError()
{
    availability_.ApplyStatus(0);
    context_.timer.stop();
    context_.window.LogLine("ERROR - No response to ERASE command");
}

void EraseReset::BResetVELClick()
{
    const std::size_t offset = context_.buildHeaderForSelection();
    if (offset == 0)
        return;
    context_.channel().Request[offset] = wire::code(wire::Command::Reset);
    context_.sendRequest(wire::kHeaderLength);
}

void EraseReset::EraseAnswered(const StatusReply& reply, ReplyAction action)
{
    // The commands are set before the report is written.
    context_.stopTimerUnlessProgramming();
    context_.window.LogLine(erasedLine(action));
    availability_.ApplyStatus(reply.status());
    selection_.ShowStatus(reply);
    context_.window.ShowTargetIP();
}

} // namespace vel
