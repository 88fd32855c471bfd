#include "unit_results.h"

#include "protocol/hex.h"
#include "protocol/status_report.h"
#include "run_texts.h"

namespace vel::ctl {

UnitResult CaptureResult(const CaptureExchange& capture, Duration limit)
{
    UnitResult result{.command = "capture", .unit = TargetKey(capture.unit())};
    result.reply = capture.lastReply();
    if (capture.captured()) {
        result.lines = StatusReportLines(*capture.lastReply());
        return result;
    }
    result.exit = ExitCode::Timeout;
    result.lines.push_back("ERROR - " + result.unit + " did not report loader mode within " + SecondsText(limit) +
                           " s");
    return result;
}

UnitResult ProgramResult(const ProgrammingStream& stream, bool report)
{
    UnitResult result{.command = "program", .unit = TargetKey(stream.unit()), .exit = ExitOf(stream.outcome())};
    result.records = stream.acknowledged();
    result.total = stream.total();
    const bool answered = stream.outcome() != ProgrammingStream::Outcome::Timeout;
    if (answered)
        result.reply = stream.finalReply();
    for (std::string_view line : OutcomeLines(stream.outcome(), stream.finalReply().status()))
        result.lines.emplace_back(line);
    if (answered && report) {
        for (std::string& line : StatusReportLines(stream.finalReply()))
            result.lines.push_back(std::move(line));
    }
    return result;
}

} // namespace vel::ctl
