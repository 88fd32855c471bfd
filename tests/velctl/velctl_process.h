#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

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

// Starts velctl with stdout and stderr on pipes; returns its process ID and
// the reading ends.
inline pid_t StartVelctl(std::vector<std::string> arguments, int& outFd, int& errFd)
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    arguments.insert(arguments.begin(), VELCTL_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, VELCTL_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot start velctl");
    outFd = out[0];
    errFd = err[0];
    return pid;
}

// Reads both pipes to their end and waits for the process.
inline VelctlRun FinishVelctl(pid_t pid, int outFd, int errFd, std::string out = {})
{
    VelctlRun run;
    run.out = std::move(out);
    int pipes[2] = {outFd, errFd};
    pollfd fds[2] = {{pipes[0], POLLIN, 0}, {pipes[1], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs velctl to its end with stdout and stderr on pipes.
inline VelctlRun RunVelctl(std::vector<std::string> arguments)
{
    int out = -1, err = -1;
    const pid_t pid = StartVelctl(std::move(arguments), out, err);
    return FinishVelctl(pid, out, err);
}

// A velctl process still running: its stdout is read line by line until a
// line holds a text, then it can be signalled and finished.
class RunningVelctl {
public:
    explicit RunningVelctl(std::vector<std::string> arguments) { pid_ = StartVelctl(std::move(arguments), out_, err_); }
    ~RunningVelctl()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            FinishVelctl(pid_, out_, err_);
        }
    }

    pid_t pid() const { return pid_; }

    // Reads stdout until a line holds `text`; false at its end.
    bool waitForLine(const std::string& text)
    {
        char chunk[512];
        for (;;) {
            const auto found = seen_.find(text, searched_);
            if (found != std::string::npos && seen_.find('\n', found) != std::string::npos) {
                searched_ = seen_.find('\n', found) + 1;
                return true;
            }
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            seen_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void signal(int number) const { ::kill(pid_, number); }

    // Waits for the end; `out` holds everything it wrote.
    VelctlRun finish()
    {
        const pid_t pid = pid_;
        pid_ = -1;
        return FinishVelctl(pid, out_, err_, seen_);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string seen_;
    std::size_t searched_ = 0;
};
