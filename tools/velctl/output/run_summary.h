#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "output/run_report.h"

namespace vel::ctl {

// "Summary:" and one line per unit: "  1A07  OK      418/418 records, 10020
// bytes, 0.118 s, 3542 records/s, 0 resends, sha256 9f86...", ", reset"
// after a reset, and why a unit failed: its first line, or its reset's.
void WriteSummary(const std::vector<SummaryRow>& rows, std::ostream& out);

} // namespace vel::ctl
