#pragma once

#include <string>

#include "exchange/answer_exchange.h"
#include "exchange/capture_exchange.h"
#include "exchange/programming_stream.h"
#include "firmware/firmware_file.h"
#include "output/output.h"

namespace vel::ctl {

// Loader mode reached: the unit's report.  Not reached: a time-out line.
UnitResult CaptureResult(const CaptureExchange& capture, Duration limit);

// Erase, reset or set-ip answered: the erase's line and the unit's report.
// Not answered: the window's no-response line.
UnitResult AnswerResult(std::string_view command, wire::Command request, const AnswerExchange& exchange);

// What a run did up to `now`; none of it when the run never began.
RunFacts FactsOf(const ProgrammingStream* stream, const FirmwareFile& file, TimePoint now);

// A run stopped by `signal`: how far it came, and that the unit must be
// programmed again.
UnitResult InterruptedResult(const std::string& unit, RunFacts facts, int signal);

// A successful run followed by its reset: "Unit Reset" (with `report` the
// unit's report after it), or when the unit did not answer the reset, its
// failure with the reset's line and exit code.
void AddReset(UnitResult& result, const AnswerExchange& reset, bool report);

// A successful run whose reset a signal stopped: the unit holds the whole
// file but has not been reset.
UnitResult InterruptedBeforeReset(UnitResult result, int signal);

// The run's closing lines; `report` adds the unit's report after them, as
// the window's log has it.  A complete run whose records did not hash as
// the file did when opened fails (Io): the file changed under the run.
UnitResult ProgramResult(const ProgrammingStream& stream, FileRecords& records, const FirmwareFile& file,
                         bool report, TimePoint now);

} // namespace vel::ctl
