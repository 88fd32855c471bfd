#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Moves this process into a new network namespace whose only interface is
// its own loopback, up and carrying the multicast range, so that nothing it
// sends can leave the machine.  Call it before any thread or socket exists.
// Returns what went wrong, or nothing.
inline std::string EnterPrivateNetwork()
{
    if (::geteuid() != 0)
        return "needs root to create a network namespace";
    if (::unshare(CLONE_NEWNET) != 0)
        return "unshare(CLONE_NEWNET) failed";
    if (std::system("ip link set lo up && ip route add 224.0.0.0/4 dev lo") != 0)
        return "could not set up loopback and the multicast route";
    return {};
}
