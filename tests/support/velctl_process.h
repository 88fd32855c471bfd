#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "test_lock_directory.h"

// What one run of the velctl binary printed, and how it ended.
struct VelctlRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> outLines() const
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(out.substr(start, end - start));
        return lines;
    }
};

// A velctl process still running: its stdout is read line by line until a
// line holds a text, then it can be signalled and finished.
class RunningVelctl {
public:
    // `program`: a copy of velctl elsewhere, which finds the INI files beside it.
    explicit RunningVelctl(const std::vector<std::string>& arguments, const std::string& program = VELCTL_BINARY)
        : process_(program, arguments, vel::ChildProcess::Errors::Captured)
    {
    }

    pid_t pid() const { return process_.pid(); }

    // Reads stdout until a line holds `text`; false at its end.
    bool waitForLine(const std::string& text)
    {
        while (const auto line = process_.readLine())
            if (line->find(text) != std::string::npos)
                return true;
        return false;
    }

    void signal(int number) const { process_.signal(number); }

    // Reads stdout and stderr to their ends and waits; `out` holds all it wrote.
    VelctlRun finish()
    {
        process_.readToEnd();
        const int exitCode = process_.wait().exitCode();
        return VelctlRun{exitCode, process_.out(), process_.errors()};
    }

private:
    vel::ChildProcess process_;
};

// Runs velctl to its end with stdout and stderr on pipes.
inline VelctlRun RunVelctl(const std::vector<std::string>& arguments, const std::string& program = VELCTL_BINARY)
{
    return RunningVelctl(arguments, program).finish();
}
