/*
 * Carries out reset, set-ip and erase, which differ in command byte and payload but share one
 * path: claim the unit, exchange a request for its answer, report the result. The locate inside
 * ClaimUnit comes first because the exchange needs the unit's id. For set-ip it also collects the
 * units that answered, so that a taken address can be refused before anything is changed.
 */
#include <span>

#include "commands/commands.h"
#include "exchange/answer_exchange.h"
#include "exchange/unit_lookup.h"
#include "output/unit_results.h"
#include "protocol/hex.h"

namespace vel::ctl {
namespace {

// Any verb but reset and set-ip counts as erase, here and in commandOf, so the caller must pass
// one of these three.
std::string_view nameOf(Verb verb)
{
    switch (verb) {
    case Verb::Reset: return "reset";
    case Verb::SetIp: return "set-ip";
    default: return "erase";
    }
}

wire::Command commandOf(const Invocation& invocation)
{
    switch (invocation.verb) {
    case Verb::Reset: return wire::Command::Reset;
    case Verb::SetIp: return wire::Command::SetIpAddress;
    default: return invocation.erase;
    }
}

// Two units with one address answer for each other.
void refuseTakenAddress(const StatusReply& unit, const IpOctets& address, const std::vector<StatusReply>& everyone)
{
    // Skips the unit itself by its id, so giving a unit the address it already has is accepted. A
    // unit missing from the list cannot be noticed.
    for (const StatusReply& other : everyone) {
        if (other.targetId() != unit.targetId() && other.ipOctets() == address)
            throw Failure(ExitCode::Usage, other.ipText() + " is the address of unit " + TargetKey(other.targetId()) +
                                               "; --force gives it all the same");
    }
}

} // namespace

ExitCode RunAnswerCommand(const Invocation& invocation, Output& output)
{
    const CommonOptions& common = invocation.common;
    // Declared before the session, so the locks are destroyed after it.
    UnitLocks locks;
    Session session(common.address, output, common.interfaces, common.allInterfaces);
    std::vector<StatusReply> everyone;
    const bool setIp = invocation.verb == Verb::SetIp;
    const StatusReply unit =
        ClaimUnit(session, locks, invocation.units.front(), common.locateWait, setIp ? &everyone : nullptr);
    if (setIp && !invocation.force)
        refuseTakenAddress(unit, invocation.newAddress, everyone);
    // A unit may answer from the address it has just been given.
    if (setIp)
        session.admitAlso(invocation.newAddress);

    // Views the octets inside the invocation without copying them; the invocation outlives the
    // exchange.
    const std::span<const std::uint8_t> payload = invocation.verb == Verb::SetIp
                                                      ? std::span<const std::uint8_t>(invocation.newAddress)
                                                      : std::span<const std::uint8_t>();
    AnswerExchange exchange(unit.targetId(), commandOf(invocation), payload, common.timeout, common.retries,
                            session.channel());
    ExchangeSet exchanges({&exchange});
    session.run(exchanges);

    UnitResult result = AnswerResult(nameOf(invocation.verb), commandOf(invocation), exchange);
    // Comes before the output and the return, so that both see the same final result.
    BlameRefusedSend(result, session.sockets().refusals().latest(unit.targetId()));
    output.result(result);
    return result.exit;
}

} // namespace vel::ctl
