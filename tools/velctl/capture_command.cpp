/*
 * Captures one unit: finds it from the first unit named, runs a single CaptureExchange on the
 * session, then reports the result and returns its exit code.
 */
#include "commands.h"
#include "unit_lookup.h"
#include "unit_results.h"

namespace vel::ctl {

ExitCode RunCapture(const Invocation& invocation, Output& output)
{
    const CommonOptions& common = invocation.common;
    Session session(common);
    const StatusReply unit = FindUnit(session, invocation.units.front(), common.locateWait);

    CaptureExchange capture(unit.targetId(), kCaptureRepeat, common.timeout, session.channel());
    ExchangeSet exchanges({&capture});
    session.run(exchanges);

    const UnitResult result = CaptureResult(capture, common.timeout);
    output.result(result);
    return result.exit;
}

} // namespace vel::ctl
