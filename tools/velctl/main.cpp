// velctl: the window's service commands for scripts and production lines.
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include "commands/commands.h"
#include "exchange/session.h"
#include "locks/unit_locks.h"
#include "output/json_writer.h"
#include "output/terminal.h"
#include "output/text_writer.h"
#include "process/interrupt_signals.h"
#include "process/standard_streams.h"
#include "process/unit_lock.h"
#ifdef VEL_PACKET_TRACE
#include "trace/trace_file.h"
#endif

namespace {

using namespace vel::ctl;

#ifdef VEL_PACKET_TRACE
// --trace: a trace that cannot be opened ends the command before anything
// is sent; a later write error is one line on stderr and the run goes on.
std::unique_ptr<vel::PacketTrace> openTrace(const std::string& path)
{
    if (path.empty())
        return nullptr;
    try {
        return vel::PacketTrace::open(path,
                                      [](const std::string& message) { std::cerr << "velctl: " + message + '\n'; });
    } catch (const vel::TraceError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}
#else
// Packet traces are written with POSIX calls, which the Windows build has not.
void refuseTrace(const std::string& path)
{
    if (!path.empty())
        throw Failure(ExitCode::Usage, "--trace: packet traces are not built into this velctl (POSIX only)");
}
#endif

ExitCode run(const Invocation& invocation, Output& output, bool terminal)
{
    const CommonOptions& common = invocation.common;
    RunStart start{.command = std::string(VerbName(invocation.verb))};
    if (invocation.verb != Verb::Interfaces) {
        start.address = common.address;
        start.interfaces = common.interfaces;
        start.allInterfaces = common.allInterfaces;
        start.config = common.config;
    }
    // Every command that works on a unit locks it.
    if (invocation.verb != Verb::Interfaces && invocation.verb != Verb::Locate)
        start.lockDirectory = LockDirectoryText();
    // program names its file, which it opens first.
    if (invocation.verb == Verb::Program)
        return RunProgram(invocation, start, output, terminal);
    output.start(start, terminal);
    switch (invocation.verb) {
    case Verb::Locate: return RunLocate(invocation, output);
    case Verb::Interfaces: return RunInterfaces(invocation, output);
    case Verb::Capture: return RunCapture(invocation, output);
    case Verb::Program:
    case Verb::Erase:
    case Verb::Reset:
    case Verb::SetIp: break;
    }
    return RunAnswerCommand(invocation, output);
}

// How the output is written, chosen once: JSON events (--json) or text.
std::unique_ptr<OutputWriter> writerFor(bool json, bool verbose)
{
    if (json)
        return std::make_unique<JsonWriter>(std::cout);
    return std::make_unique<TextWriter>(std::cout, std::cerr, verbose);
}

// Every run's JSON ends with its summary.  A unit's own failure comes before
// a lost output; success does not.
int finish(Output& output, ExitCode exit)
{
    output.summary(exit);
    const bool written = output.finish();
    return code(exit == ExitCode::Success && !written ? ExitCode::OutputFailed : exit);
}

} // namespace

int main(int argc, char** argv)
{
    const bool stdoutClosed = OpenClosedStandardStreams();
    // Known before the command line has been read, for reporting its errors.
    const bool json =
        std::any_of(argv + 1, argv + argc, [](const char* arg) { return std::string_view(arg) == "--json"; });
    try {
        const auto invocation = ReadCommandLine(argc, argv, ThisProgramsSearch());
        if (!invocation) // --help or --version: written, or lost
            return code(std::cout.flush() ? ExitCode::Success : ExitCode::OutputFailed);
        CatchInterruptSignals();
        // A lock a unit: `program --all` on a thousand units needs more than
        // the usual soft limit of 1024 descriptors.
        vel::RaiseDescriptorLimit();
        const auto writer = writerFor(invocation->common.json, invocation->common.verbose);
        Output output(*writer, invocation->common.verbose, std::cout, std::cerr);
        if (stdoutClosed)
            output.lose("stdout is closed");
        try {
#ifdef VEL_PACKET_TRACE
            const auto trace = openTrace(invocation->common.trace);
            TraceSessionsTo(trace.get());
#else
            refuseTrace(invocation->common.trace);
#endif
            return finish(output, run(*invocation, output, StdoutIsTerminal()));
        } catch (const Failure& failure) {
            output.error(failure);
            return finish(output, failure.exit());
        } catch (const std::exception& error) {
            output.error(Failure(ExitCode::Unexpected, error.what()));
            return finish(output, ExitCode::Unexpected);
        }
    } catch (const Failure& failure) {
        const auto writer = writerFor(json, false);
        Output output(*writer, false, std::cout, std::cerr);
        output.error(failure);
        return finish(output, failure.exit());
    }
}
