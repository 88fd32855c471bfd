/*
 * Puts one unit into loader mode: claims it through a locate, runs the capture exchange until it
 * ends, then reports the result and returns its exit code.
 */
#include "commands/commands.h"
#include "exchange/unit_lookup.h"
#include "output/unit_results.h"

namespace vel::ctl {

ExitCode RunCapture(const Invocation& invocation, Output& output)
{
    const CommonOptions& common = invocation.common;
    UnitLocks locks;
    Session session(common.address, output, common.interfaces, common.allInterfaces);
    const StatusReply unit = ClaimUnit(session, locks, invocation.units.front(), common.locateWait);

    CaptureExchange capture(unit.targetId(), kCaptureRepeat, common.timeout, session.channel());
    ExchangeSet exchanges({&capture});
    session.run(exchanges);

    // The time limit is passed again because the result is built from it and the exchange.
    UnitResult result = CaptureResult(capture, common.timeout);
    BlameRefusedSend(result, session.sockets().refusals().latest(unit.targetId()));
    output.result(result);
    return result.exit;
}

} // namespace vel::ctl
