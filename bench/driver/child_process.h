#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vel::bench {

using Clock = std::chrono::steady_clock;

// What a child process left behind: its exit status, when it ended and the
// resources it used (peak resident set, CPU time).
struct ChildExit {
    int status = -1;
    Clock::time_point endedAt;
    rusage usage{};

    bool succeeded() const;
    double cpuSeconds() const;
    double peakMiB() const;
};

// A program started with a pipe on its stdin and its stdout; it inherits the
// CPU mask and the environment of this process.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    Clock::time_point startedAt() const { return startedAt_; }

    // The next line of its stdout without the line end, or none at its end.
    std::optional<std::string> readLine();
    void writeLine(const std::string& line);

    // Waits for the child to end by itself.
    ChildExit wait();
    // Asks it to end (SIGTERM) and waits.
    ChildExit stop();

private:
    pid_t pid_ = -1;
    Clock::time_point startedAt_;
    std::FILE* out_ = nullptr;
    int in_ = -1;
};

} // namespace vel::bench
