#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vel {

using ChildClock = std::chrono::steady_clock;

// What a child process left behind: its exit status, when it ended and the
// resources it used (peak resident set, CPU time).
struct ChildExit {
    int status = -1;
    ChildClock::time_point endedAt;
    rusage usage{};

    bool succeeded() const;
    // The code it exited with, or -1 where a signal ended it.
    int exitCode() const;
    double cpuSeconds() const;
    double peakMiB() const;
};

// A program started with pipes on its stdin and stdout, and on its stderr
// when `errors` is Captured; it inherits the CPU mask and the environment of
// this process.  Ending it early (the destructor) closes the pipes and asks
// it to end with SIGTERM.
class ChildProcess {
public:
    enum class Errors { Inherited, Captured };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 Errors errors = Errors::Inherited);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    ChildClock::time_point startedAt() const { return startedAt_; }

    // The next line of its stdout without the line end; none at its end, or
    // once `within` has passed.
    std::optional<std::string> readLine();
    std::optional<std::string> readLine(std::chrono::milliseconds within);
    void writeLine(const std::string& line);

    // Reads its stdout and captured stderr to their ends, both at once so
    // that neither pipe can fill up.
    void readToEnd();
    // All it wrote to stdout (lines read included) and to a captured stderr
    // so far.
    const std::string& out() const { return out_; }
    const std::string& errors() const { return errors_; }

    void signal(int number) const;
    // Waits for the child to end by itself.
    ChildExit wait();
    // Asks it to end (SIGTERM) and waits.
    ChildExit stop();

private:
    std::optional<std::string> readLineBefore(ChildClock::time_point deadline);
    void closePipes();

    pid_t pid_ = -1;
    ChildClock::time_point startedAt_;
    int in_ = -1;
    int outFd_ = -1;
    int errorsFd_ = -1;
    std::string out_;
    std::string errors_;
    std::size_t taken_ = 0;
};

} // namespace vel
