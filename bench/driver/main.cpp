// vel-bench: measures how close a programming run comes to what this machine
// allows, and the window program's start-up, close, memory and log, then
// prints one table.  Every peer is on 127.0.0.81-89 or 127.0.14.81-86; start it under taskset
// to choose the CPUs (its children inherit the mask).
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "machine.h"
#include "measurements.h"
#include "report.h"
#include "settings.h"
#include "workspace.h"

int main(int argc, char** argv)
{
    using namespace vel::bench;
    CLI::App app("Measures programming runs and the window program against vel-sim on loopback.", "vel-bench");
    bool quick = false;
    int repetitions = 0;
    app.add_flag("--quick", quick, "one repetition of small sizes, for a smoke run");
    app.add_option("--repetitions", repetitions, "repetitions of every row (default 5, 1 with --quick)")
        ->check(CLI::PositiveNumber);
    std::vector<int> rows;
    app.add_option("--rows", rows, "measure only these rows, e.g. 8,10 (default: every row)")
        ->delimiter(',')
        ->check(CLI::Range(1, 10));
    CLI11_PARSE(app, argc, argv);

    Settings settings = quick ? Settings::quick() : Settings{};
    if (repetitions > 0)
        settings.repetitions = repetitions;
    settings.rows = rows;

    // The window programs run on the offscreen platform, with a runtime
    // directory and unit locks of their own and their session records kept in the run's
    // directory; a closed pipe to a child that died must not end the bench.
    const Workspace workspace;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", workspace.dir().c_str(), 1);
    ::setenv("VEL_LOCK_DIR", workspace.dir().c_str(), 1);
    ::setenv("XDG_STATE_HOME", workspace.dir().c_str(), 1);
    std::signal(SIGPIPE, SIG_IGN);

    Measurements measured;
    std::fputs("vel-bench: stop-and-wait limits and vel-sim alone\n", stderr);
    measureLimits(settings, workspace, measured);
    std::fputs("vel-bench: the window program\n", stderr);
    measureWindow(settings, workspace, measured);
    std::fputs("vel-bench: the window program under a flood and against a 1 ms unit\n", stderr);
    measureField(settings, workspace, measured);
    std::fputs("vel-bench: velctl\n", stderr);
    measureVelctl(settings, workspace, measured);
    printReport(stdout, describeMachine(), settings, measured);
    return 0;
}
