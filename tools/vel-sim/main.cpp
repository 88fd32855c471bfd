// vel-sim: VEL units on one UDP socket, for trying and testing the loader
// without hardware.
#include "core/image_files.h"
#include "core/sim_core.h"
#include "options/option_values.h"
#include "options/options.h"
#include "server/stop_signals.h"
#include "server/udp_server.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    using namespace vel::sim;
    auto parsed = parseOptions(argc, argv);
    if (const int* exitCode = std::get_if<int>(&parsed))
        return *exitCode;
    const SimOptions& options = std::get<SimOptions>(parsed);
    try {
        const StopSignals stop; // first, so that a stop request is never lost
        UdpServer server(options);
        // A write error is one line on stderr; the units go on answering.
        std::unique_ptr<vel::PacketTrace> trace;
        if (!options.tracePath.empty()) {
            trace = vel::PacketTrace::open(options.tracePath, [](const std::string& message) {
                std::fprintf(stderr, "vel-sim: %s\n", message.c_str());
            });
            server.traceTo(trace.get());
        }
        std::optional<ImageFiles> images;
        if (!options.imageDir.empty())
            images.emplace(options.imageDir, options.units);
        SimCore core(options.units, options.behaviour, options.faults, options.seed, images ? &*images : nullptr);

        Endpoint shown = server.local();
        if (options.multicastGroup)
            shown.address = *options.multicastGroup;
        std::printf("vel-sim: listening on %s with %zu units\n", formatEndpoint(shown).c_str(), options.units.size());
        std::fflush(stdout);

        server.run(core, stop, options.verbose);
        if (images)
            images->finish(core.units());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vel-sim: %s\n", error.what());
        return 1;
    }
}
