#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

// Runs a shell command with its output discarded; its exit status.
inline int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Removes the network namespaces named `prefix` + the id of a process that
// no longer runs: those an earlier test run left behind when it was killed.
inline void RemoveStaleNamespaces(const std::string& prefix)
{
    DIR* dir = ::opendir("/var/run/netns");
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0)
            continue;
        const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + prefix.size()));
        if (owner > 0 && ::kill(owner, 0) != 0)
            RunQuietly("ip netns del " + name);
    }
    ::closedir(dir);
}
