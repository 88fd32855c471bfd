#pragma once

#include <cstdio>
#include <string>

#include "machine.h"
#include "measurements.h"
#include "settings.h"

namespace vel::bench {

// The bench's one table, in Markdown, with the machine and the settings above
// it and each goal judged beside its row.
void printReport(std::FILE* out, const Machine& machine, const Settings& settings, const Measurements& measured);

} // namespace vel::bench
