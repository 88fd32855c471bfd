/*
 * Starts a program with posix_spawn, talks to it line by line over two pipes and collects its exit
 * status and resource use with wait4. pid_ carries the state: above 0 the child has still to be
 * reaped, and wait() sets it back to -1, so that a later wait() or stop() returns a default
 * ChildExit. The destructor stops a child that nobody waited for before it closes the pipes.
 */
#include "child_process.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace vel::bench {

// The default status -1 has all its low seven bits set, so WIFEXITED is false and a child that
// never ran counts as failed.
bool ChildExit::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

double ChildExit::cpuSeconds() const
{
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ru_maxrss is in KiB on Linux.
double ChildExit::peakMiB() const { return static_cast<double>(usage.ru_maxrss) / 1024.0; }

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the spare pipe ends out of the child; the dup2 copies on its stdin and
    // stdout lose the flag and stay open.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    startedAt_ = Clock::now();
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    // If this process kept fromChild[1] open, readLine() would never see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = ::fdopen(fromChild[0], "r");
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0)
        stop();
    if (out_)
        std::fclose(out_);
    if (in_ >= 0)
        ::close(in_);
}

std::optional<std::string> ChildProcess::readLine()
{
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = out_ ? ::getline(&line, &capacity, out_) : -1;
    std::optional<std::string> result;
    if (length >= 0) {
        result.emplace(line, static_cast<std::size_t>(length));
        if (!result->empty() && result->back() == '\n')
            result->pop_back();
    }
    std::free(line);
    return result;
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(in_, text.data(), text.size());
}

ChildExit ChildProcess::wait()
{
    ChildExit exit;
    if (pid_ <= 0)
        return exit;
    while (::wait4(pid_, &exit.status, 0, &exit.usage) < 0 && errno == EINTR) {
    }
    exit.endedAt = Clock::now();
    // The system can give a reaped pid to another process, so it must not be signalled again.
    pid_ = -1;
    return exit;
}

ChildExit ChildProcess::stop()
{
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
    return wait();
}

} // namespace vel::bench
