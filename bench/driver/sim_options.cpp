/*
 * Builds vel-sim's command-line arguments. unitIds() makes the IDs, unitsInLoaderMode() turns them
 * into options, and simBoundTo() puts the listening address in front.
 */
#include "sim_options.h"

#include <cstdio>

#include "protocol/wire.h"

namespace vel::bench {

std::vector<std::string> simBoundTo(const std::string& address, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments{"--bind", address + ":" + std::to_string(wire::kPort)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

std::vector<std::string> unitIds(int count)
{
    constexpr int kFirstId = 0x1A07;
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        char id[16];
        // Four upper-case hex digits, counting up from "1A07" to "1A08" and on.
        std::snprintf(id, sizeof id, "%04X", kFirstId + i);
        ids.emplace_back(id);
    }
    return ids;
}

std::vector<std::string> unitsInLoaderMode(const std::vector<std::string>& ids)
{
    std::vector<std::string> options;
    // 200 units to a /24: 192.168.1.20 to .219, then 192.168.2.20 on.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        options.emplace_back("--unit");
        options.push_back(ids[i] + "@192.168." + std::to_string(1 + i / 200) + "." + std::to_string(20 + i % 200) +
                          ":4000");
    }
    return options;
}

} // namespace vel::bench
