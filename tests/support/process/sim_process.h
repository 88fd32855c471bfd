#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace vel {

// vel-sim started with `arguments` for as long as this object lives; the
// constructor returns once it has said its first line.
class SimProcess {
public:
    SimProcess(const std::string& program, const std::vector<std::string>& arguments);

    // True once the simulator has said that it is listening.
    bool ready() const { return ready_; }

private:
    ChildProcess process_;
    bool ready_ = false;
};

} // namespace vel
