/*
 * Writes the closing table of a programming command, one line per unit, from results that the rows
 * only point to and that must therefore still exist.
 */
#include "output/run_summary.h"

#include <cstdio>
#include <ostream>

namespace vel::ctl {

void WriteSummary(const std::vector<SummaryRow>& rows, std::ostream& out)
{
    out << "Summary:\n";
    for (const SummaryRow& row : rows) {
        char line[256];
        const UnitResult& result = *row.result;
        const bool ok = result.exit == ExitCode::Success;
        // The key is copied into a string because a string_view need not end in a null, which %s
        // requires.
        std::snprintf(line, sizeof line, "  %-5s %-7s", std::string(row.key).c_str(),
                      ok                            ? "OK"
                      : IsInterruption(result.exit) ? "STOPPED"
                                                    : "FAILED");
        out << line;
        if (const auto& facts = result.facts) {
            std::snprintf(line, sizeof line,
                          " %zu/%zu records, %llu bytes, %.3f s, %.0f records/s, %zu resends, sha256 %s",
                          facts->records, facts->total, static_cast<unsigned long long>(facts->bytes), facts->seconds,
                          facts->recordsPerSecond(), facts->resends, facts->sha256.c_str());
            out << line << (result.reset == true ? ", reset" : "") << (ok ? "" : ",");
        }
        // An unanswered reset is explained by the last line, any other failure by the first. A
        // result that did not succeed must therefore hold at least one line.
        if (!ok)
            out << ' ' << (result.reset == false ? result.lines.back() : result.lines.front());
        out << '\n';
    }
    out << std::flush;
}

} // namespace vel::ctl
