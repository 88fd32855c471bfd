#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace vel::bench {

// vel-sim listening on `address`:16388 for as long as this object lives.
class SimProcess {
public:
    SimProcess(const std::string& program, const std::string& address, const std::vector<std::string>& options);

    // True once the simulator has said that it is listening.
    bool ready() const { return ready_; }

private:
    ChildProcess process_;
    bool ready_ = false;
};

// The IDs of the first `count` units of vel-sim's made-up numbering.
std::vector<std::string> unitIds(int count);

// `--unit` options for the units `ids`, each already in loader mode, so that
// records are accepted without a capture first.
std::vector<std::string> unitsInLoaderMode(const std::vector<std::string>& ids);

} // namespace vel::bench
