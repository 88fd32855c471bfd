// The simulator's only source of chance.  mt19937_64's output is fixed by the
// language standard, and the fraction is derived here rather than through a
// library distribution, so a seed replays the same faults on every platform.
#pragma once

#include <cstdint>
#include <random>

namespace vel::sim {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}

    // Certain outcomes (p <= 0 or p >= 1) draw nothing, so a fault that is off
    // does not shift the draws of the others.
    bool chance(double p)
    {
        if (p <= 0)
            return false;
        if (p >= 1)
            return true;
        return static_cast<double>(engine_() >> 11) * 0x1.0p-53 < p;
    }

    // A value in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + engine_() % (high - low + 1); }

    std::uint8_t byte() { return static_cast<std::uint8_t>(engine_()); }

private:
    std::mt19937_64 engine_;
};

} // namespace vel::sim
