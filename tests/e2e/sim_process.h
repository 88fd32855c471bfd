#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// vel-sim running as a child process for the length of a test, in this
// process's network namespace or in the named one (a name `ip netns` knows).
// The constructor returns once the simulator reports that it is listening.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> arguments, const std::string& networkNamespace = {})
    {
        const std::string namespacePath = "/var/run/netns/" + networkNamespace;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ends with the test process, even one that crashed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (!networkNamespace.empty()) {
                const int fd = ::open(namespacePath.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                    ::_exit(126);
            }
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            std::vector<char*> argv;
            static std::string program = VEL_SIM_PATH;
            argv.push_back(program.data());
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        out_ = ::fdopen(pipeFds[0], "r");
        char line[256];
        if (out_ && std::fgets(line, sizeof line, out_))
            readyLine_ = line;
    }

    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_)
            std::fclose(out_);
    }

    bool ready() const { return readyLine_.find("listening") != std::string::npos; }

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
    std::string readyLine_;
};
