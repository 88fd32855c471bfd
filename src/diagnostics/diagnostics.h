#pragma once

#include <atomic>
#include <string_view>

namespace vel {

// The areas a developer switches on one by one.
enum class DiagnosticArea {
    Net,        // sockets and the receive thread
    Operations, // replies dispatched, timers, the programming run
};

// Where diagnostic lines go.  A program that shows them installs one; with
// none installed every line is skipped before it is formatted.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    // Asked before each line is formatted, from any thread: keep it cheap.
    virtual bool enabled(DiagnosticArea area) const = 0;
    // Called from the thread that wrote the line.
    virtual void write(DiagnosticArea area, std::string_view line) = 0;
};

// Installs `sink` for every thread (nullptr removes it).  Install before the
// threads that write start, and remove before the sink goes.
void InstallDiagnosticSink(DiagnosticSink* sink);

namespace detail {
// The installed sink, read inline so that a program without one (velctl,
// vel-sim, the bench) pays one load a line and no call.
extern std::atomic<DiagnosticSink*> installedSink;
} // namespace detail

// Writes the line `format()` returns; `format` runs only when a sink takes
// lines of `area`:  Diagnose(DiagnosticArea::Net, [&] { return "..." + ...; });
template <typename Format> void Diagnose(DiagnosticArea area, Format&& format)
{
    DiagnosticSink* sink = detail::installedSink.load(std::memory_order_acquire);
    if (sink != nullptr && sink->enabled(area))
        sink->write(area, format());
}

} // namespace vel
