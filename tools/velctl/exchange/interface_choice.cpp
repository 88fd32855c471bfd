/*
 * Turns what the operator asked for into a list of interface names: the named ones in the order
 * given, then with `all` the host's usable ones in host order.
 */
#include "exchange/interface_choice.h"

#include <algorithm>

namespace vel::ctl {

std::vector<std::string> ChooseInterfaces(const std::vector<NetworkInterface>& host,
                                          const std::vector<std::string>& named, bool all)
{
    std::vector<std::string> chosen;
    const auto add = [&chosen](const std::string& name) {
        // An interface given once by name and once by address resolves to the same name, so it is
        // listed once; the linear search keeps the order.
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end())
            chosen.push_back(name);
    };
    for (const std::string& choice : named) {
        const auto found = FindInterface(host, choice);
        add(found ? found->name : choice);
    }
    if (all) {
        for (const NetworkInterface& entry : host) {
            if (entry.up && entry.multicast && !entry.loopback)
                add(entry.name);
        }
    }
    return chosen;
}

} // namespace vel::ctl
