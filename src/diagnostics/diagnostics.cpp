#include "diagnostics/diagnostics.h"

#include <atomic>

namespace vel {
namespace {

std::atomic<DiagnosticSink*> installed{nullptr};

} // namespace

void InstallDiagnosticSink(DiagnosticSink* sink)
{
    installed.store(sink, std::memory_order_release);
}

DiagnosticSink* DiagnosticSinkFor(DiagnosticArea area)
{
    DiagnosticSink* sink = installed.load(std::memory_order_acquire);
    return sink != nullptr && sink->enabled(area) ? sink : nullptr;
}

} // namespace vel
