/*
 * Runs a program with its standard input and output, and on request its standard error, on pipes,
 * and reports how it ended. Output collects in out_, from which readLine hands out one line at a
 * time, while readToEnd drains the pipes until they close. wait reaps the child and forgets its
 * id; stop asks it to terminate first. A descriptor or process id of -1 means there is none, and
 * the methods test for that.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace vel {
namespace {

constexpr auto kNoDeadline = ChildClock::time_point::max();

// poll takes -1 as no time limit. Other times round up: 0.4 ms left gives 1, where rounding down
// would give 0 and end the wait early. A passed deadline gives 0.
int millisecondsUntil(ChildClock::time_point deadline)
{
    if (deadline == kNoDeadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ChildClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// Appends what `fd` has to `text`; false at its end or on an error, when the
// descriptor is closed and set to -1.
bool appendFrom(int& fd, std::string& text)
{
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    ::close(fd);
    fd = -1;
    return false;
}

} // namespace

bool ChildExit::succeeded() const { return exitCode() == 0; }

// A child killed by a signal has no exit code and gives -1, so it doesn't count as succeeded.
int ChildExit::exitCode() const { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

double ChildExit::cpuSeconds() const
{
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ru_maxrss is in KiB on Linux.
double ChildExit::peakMiB() const { return static_cast<double>(usage.ru_maxrss) / 1024.0; }

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, Errors errors)
{
    int toChild[2];
    int fromChild[2];
    // Stays -1 when errors aren't captured; the closing loop and poll both skip negative
    // descriptors.
    int errorsFromChild[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of the child. The copies made by dup2 onto 0,
    // 1 and 2 lose the flag and stay open.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0 ||
        (errors == Errors::Captured && ::pipe2(errorsFromChild, O_CLOEXEC) != 0)) {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            ::close(fd);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    if (errors == Errors::Captured)
        posix_spawn_file_actions_adddup2(&actions, errorsFromChild[1], STDERR_FILENO);

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings in words, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    startedAt_ = ChildClock::now();
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends; while it held a write end, reading
    // would never reach the end of the output.
    for (int fd : {toChild[0], fromChild[1], errorsFromChild[1]})
        if (fd >= 0)
            ::close(fd);
    in_ = toChild[1];
    outFd_ = fromChild[0];
    errorsFd_ = errorsFromChild[0];
}

ChildProcess::~ChildProcess()
{
    // Closing first ends the child's input and keeps it from blocking on a full output pipe while
    // stop waits for it.
    closePipes();
    if (pid_ > 0)
        stop();
}

void ChildProcess::closePipes()
{
    for (int* fd : {&in_, &outFd_, &errorsFd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::optional<std::string> ChildProcess::readLine() { return readLineBefore(kNoDeadline); }

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds within)
{
    return readLineBefore(ChildClock::now() + within);
}

// taken_ marks how much of out_ has been handed out. With "ab\ncd" and taken_ at 0, this returns
// "ab" and moves taken_ to 3; "cd" follows once its line end or the end of output arrives. The
// deadline is fixed, so partial reads don't extend it. Both a timeout and the end of output give
// nullopt.
std::optional<std::string> ChildProcess::readLineBefore(ChildClock::time_point deadline)
{
    for (;;) {
        const std::size_t end = out_.find('\n', taken_);
        if (end != std::string::npos) {
            std::string line = out_.substr(taken_, end - taken_);
            taken_ = end + 1;
            return line;
        }
        if (outFd_ < 0)
            break;
        pollfd watched{outFd_, POLLIN, 0};
        if (::poll(&watched, 1, millisecondsUntil(deadline)) <= 0)
            return std::nullopt;
        appendFrom(outFd_, out_);
    }
    // A last line without a line end.
    if (taken_ == out_.size())
        return std::nullopt;
    std::string line = out_.substr(taken_);
    taken_ = out_.size();
    return line;
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(in_, text.data(), text.size());
}

void ChildProcess::readToEnd()
{
    while (outFd_ >= 0 || errorsFd_ >= 0) {
        // Both pipes are watched together, because a child blocked on a full error pipe would
        // never finish its output. poll ignores a descriptor already set to -1.
        pollfd watched[2] = {{outFd_, POLLIN, 0}, {errorsFd_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event counts, including a hang-up without data: the read then finds the end and
        // closes the descriptor, which lets the loop finish.
        if (watched[0].revents != 0)
            appendFrom(outFd_, out_);
        if (watched[1].revents != 0)
            appendFrom(errorsFd_, errors_);
    }
}

void ChildProcess::signal(int number) const
{
    // kill with -1 would signal every process this one may signal.
    if (pid_ > 0)
        ::kill(pid_, number);
}

ChildExit ChildProcess::wait()
{
    ChildExit exit;
    if (pid_ <= 0)
        return exit;
    while (::wait4(pid_, &exit.status, 0, &exit.usage) < 0 && errno == EINTR) {
    }
    exit.endedAt = ChildClock::now();
    // Once reaped, the id can be reused by another process, so signal and the destructor must no
    // longer act on it.
    pid_ = -1;
    return exit;
}

ChildExit ChildProcess::stop()
{
    signal(SIGTERM);
    return wait();
}

} // namespace vel
