#pragma once

#include "measurements.h"

namespace vel::bench {

// Rows 5k, 5l, 5c and 5s: a thousand units behind one vel-sim answering
// after 1 ms, programmed in one velctl run and, in turn, the same file into
// the first unit alone; then the plainest batched loop against the same
// vel-sim.  velctl (and the loop) run on one CPU, vel-sim on another.
void measureScale(const Settings& settings, const Workspace& workspace, Outcome<Scale>& out);

} // namespace vel::bench
