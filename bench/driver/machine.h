#pragma once

#include <string>

namespace vel::bench {

// What the numbers were measured on.
struct Machine {
    unsigned processors = 0;
    std::string cpuModel;
    std::string kernel;
    // The CPUs this process (and every child it starts) may run on.
    std::string allowedCpus;
};

Machine describeMachine();

} // namespace vel::bench
