#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

// Network namespaces named `prefix` + this process's id + "-" + a role, and
// what `ip` commands build in them; the destructor removes them (and with
// them their veths), RemoveStaleNamespaces those of a killed run.
class NamedNamespaces {
public:
    explicit NamedNamespaces(std::string prefix) : prefix_(std::move(prefix)) {}
    ~NamedNamespaces()
    {
        for (auto name = names_.rbegin(); name != names_.rend(); ++name)
            RunQuietly("ip netns del " + *name);
    }
    NamedNamespaces(const NamedNamespaces&) = delete;
    NamedNamespaces& operator=(const NamedNamespaces&) = delete;

    // What kept the network from being built; empty when it was.
    const std::string& problem() const { return problem_; }

protected:
    // Adds the namespace for `role`; its name.
    std::string add(const std::string& role)
    {
        const std::string name = prefix_ + std::to_string(::getpid()) + "-" + role;
        names_.push_back(name);
        run({"ip netns add " + name});
        return name;
    }
    // Runs `commands` in order, none after the first that fails.
    void run(const std::vector<std::string>& commands)
    {
        for (const std::string& command : commands) {
            if (!problem_.empty())
                return;
            if (RunQuietly(command) != 0)
                problem_ = "could not build the test network: " + command;
        }
    }

private:
    std::string prefix_;
    std::vector<std::string> names_;
    std::string problem_;
};

// Moves this process, and every process it starts from then on, into the
// network namespace `name`; what went wrong, or nothing.
inline std::string EnterNamedNamespace(const std::string& name)
{
    const auto networkNamespace = [] {
        struct stat status {};
        return ::stat("/proc/self/ns/net", &status) == 0 ? status.st_ino : 0;
    };
    const ino_t before = networkNamespace();
    const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!entered)
        return "cannot enter namespace " + name;
    if (networkNamespace() == before)
        return "still in the namespace the test started in";
    return {};
}

// The main of a test program on a network of named namespaces (`prefix`)
// that `Network` builds: without root every test is skipped, saying so for
// `suite`; otherwise the namespaces of killed runs are removed, the network
// is built, and `runTests` runs the tests in a child process inside the
// network's tool() namespace, so that this process removes the network even
// when a test crashes.
template <class Network>
int RunTestsInToolNamespace(const char* suite, const std::string& prefix, const std::function<int(Network&)>& runTests)
{
    if (::geteuid() != 0) {
        ::testing::GTEST_FLAG(filter) = "-*";
        std::printf("[  SKIPPED ] %s: needs root to create network namespaces\n", suite);
        return RUN_ALL_TESTS();
    }
    RemoveStaleNamespaces(prefix);
    Network network;
    if (!network.problem().empty()) {
        std::fprintf(stderr, "%s\n", network.problem().c_str());
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string problem = EnterNamedNamespace(network.tool());
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            ::_exit(1);
        }
        ::_exit(runTests(network));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
