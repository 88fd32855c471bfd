#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Moves this process into a new network namespace whose only interface is
// its own loopback, up, so that nothing it sends can leave the machine;
// `multicastRoute` also routes 224.0.0.0/4 over that loopback.  Call it
// before any thread or socket exists.  Returns what went wrong, or nothing.
inline std::string EnterPrivateNetwork(bool multicastRoute)
{
    if (::geteuid() != 0)
        return "needs root to create a network namespace";
    if (::unshare(CLONE_NEWNET) != 0)
        return "unshare(CLONE_NEWNET) failed";
    const char* setup = multicastRoute ? "ip link set lo up && ip route add 224.0.0.0/4 dev lo" : "ip link set lo up";
    if (std::system(setup) != 0)
        return multicastRoute ? "could not set up loopback and the multicast route" : "could not set up loopback";
    return {};
}
