#pragma once

#include <string>

#include "exchange/answer_exchange.h"
#include "exchange/capture_exchange.h"
#include "exchange/programming_stream.h"
#include "firmware/firmware_image_file.h"
#include "output/output.h"

namespace vel::ctl {

// Loader mode reached: the unit's report.  Not reached: a time-out line.
UnitResult CaptureResult(const CaptureExchange& capture, Duration limit);

// Erase, reset or set-ip answered: the erase's line and the unit's report.
// Not answered: the window's no-response line.
UnitResult AnswerResult(std::string_view command, wire::Command request, const AnswerExchange& exchange);

// What a run did up to `now`; none of it when the run never began.
RunFacts FactsOf(const ProgrammingStream* stream, const FirmwareImageFile& file, TimePoint now);

// What a stopped run had sent the unit that changes its memory.
enum class SentBeforeStop { Nothing, Erase, Records };

// A run stopped by `signal`: how far it came, and what the unit holds: a
// partial image only once a record was sent.
UnitResult InterruptedResult(const std::string& unit, RunFacts facts, int signal, SentBeforeStop sent);

// A unit that stopped answering (Timeout) while the network refused its
// latest request (`refusal`, null when it left) was cut off, not silent: an
// I/O error, the refusal its first line.
void BlameRefusedSend(UnitResult& result, const std::string* refusal);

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
UnitResult ProgramResult(const ProgrammingStream& stream, FileRecords& records, const FirmwareImageFile& file,
                         bool report, TimePoint now);

} // namespace vel::ctl
