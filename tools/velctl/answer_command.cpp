/*
 * Sends a reset, set-ip or erase to one unit and reports its answer. RunAnswerCommand looks the
 * unit up, runs one AnswerExchange on the session and reads the reply after the run; textsOf and
 * commandOf turn the verb into wording and wire command.
 */
#include <span>

#include "answer_exchange.h"
#include "commands.h"
#include "protocol/hex.h"
#include "protocol/status_report.h"
#include "unit_lookup.h"

namespace vel::ctl {
namespace {

struct AnswerTexts {
    std::string_view command;
    std::string_view answered; // the line before the unit's report; empty for none
    std::string_view noAnswer;
};

// erase counts only when verb is neither Reset nor SetIp; an erase command other than the two
// memory ones reads as "Device Erased".
AnswerTexts textsOf(Verb verb, wire::Command erase)
{
    if (verb == Verb::Reset)
        return {"reset", "", "ERROR - No response to reset command"};
    if (verb == Verb::SetIp)
        return {"set-ip", "", "ERROR - No response to set IP address command"};
    const std::string_view erased = erase == wire::Command::EraseProgramMemory ? "PGM Memory Only Erased"
                                    : erase == wire::Command::EraseDataMemory  ? "EEPROM Erased"
                                                                               : "Device Erased";
    return {"erase", erased, "ERROR - No response to ERASE command"};
}

wire::Command commandOf(const Invocation& invocation)
{
    switch (invocation.verb) {
    case Verb::Reset: return wire::Command::Reset;
    case Verb::SetIp: return wire::Command::SetIpAddress;
    // Any other verb is taken as an erase, as in textsOf, so a new verb needs a case in both.
    default: return invocation.erase;
    }
}

} // namespace

ExitCode RunAnswerCommand(const Invocation& invocation, Output& output)
{
    const CommonOptions& common = invocation.common;
    Session session(common);
    const StatusReply unit = FindUnit(session, invocation.units.front(), common.locateWait);

    // Set-ip alone carries data: a view of newAddress, which stays valid because invocation
    // outlives the exchange.
    const std::span<const std::uint8_t> payload =
        invocation.verb == Verb::SetIp ? std::span<const std::uint8_t>(invocation.newAddress)
                                       : std::span<const std::uint8_t>();
    AnswerExchange exchange(unit.targetId(), commandOf(invocation), payload, common.timeout, common.retries,
                            session.channel());
    ExchangeSet exchanges({&exchange});
    session.run(exchanges);

    const AnswerTexts texts = textsOf(invocation.verb, invocation.erase);
    UnitResult result{.command = std::string(texts.command), .unit = TargetKey(unit.targetId())};
    result.reply = exchange.reply();
    // Without a reply the exit code becomes Timeout and the error text is the one line; otherwise
    // exit keeps its UnitResult default.
    if (!exchange.reply()) {
        result.exit = ExitCode::Timeout;
        result.lines.emplace_back(texts.noAnswer);
    } else {
        if (!texts.answered.empty())
            result.lines.emplace_back(texts.answered);
        for (std::string& line : StatusReportLines(*exchange.reply()))
            result.lines.push_back(std::move(line));
    }
    output.result(result);
    return result.exit;
}

} // namespace vel::ctl
