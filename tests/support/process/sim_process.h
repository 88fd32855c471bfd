#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace vel {

// vel-sim started with `arguments` for as long as this object lives, in this
// process's network namespace or in the named one (a name `ip netns` knows);
// the constructor returns once it has said its first line.  It ends with the
// test, even one that crashed (its parent's death sends it SIGTERM).
class SimProcess {
public:
    SimProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& networkNamespace = {});

    // True once the simulator has said that it is listening.
    bool ready() const { return ready_; }
    pid_t pid() const { return process_.pid(); }

private:
    ChildProcess process_;
    bool ready_ = false;
};

} // namespace vel
