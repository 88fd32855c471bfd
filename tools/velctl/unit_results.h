#pragma once

#include <string>

#include "capture_exchange.h"
#include "output.h"
#include "programming_stream.h"

namespace vel::ctl {

// Loader mode reached: the unit's report.  Not reached: a time-out line.
UnitResult CaptureResult(const CaptureExchange& capture, Duration limit);

// The run's closing lines; `report` adds the unit's report after them, as
// the window's log has it.
UnitResult ProgramResult(const ProgrammingStream& stream, bool report);

} // namespace vel::ctl
