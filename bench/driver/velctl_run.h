#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workspace.h"

namespace vel::bench {

// One velctl process: its time from start to end, its CPU time and peak
// resident memory.
struct VelctlRun {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// velctl programming `file` into `units` through `address`, timed from its
// start to its end; nothing when it failed.  `more`: further options, such as
// a trace; `cpu`: the one CPU it runs on (none: the bench's).
std::optional<VelctlRun> program(const Workspace& workspace, const char* address, const std::vector<std::string>& units,
                                 const std::string& file, const std::vector<std::string>& more = {},
                                 std::optional<int> cpu = std::nullopt);

} // namespace vel::bench
