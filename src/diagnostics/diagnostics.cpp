/*
 * The release store pairs with the acquire load in Diagnose, so a thread that sees the sink sees
 * what was written before its installation.
 */
#include "diagnostics/diagnostics.h"

#include <atomic>

namespace vel {

std::atomic<DiagnosticSink*> detail::installedSink{nullptr};

void InstallDiagnosticSink(DiagnosticSink* sink) { detail::installedSink.store(sink, std::memory_order_release); }

} // namespace vel
