#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the fuzz run as a crash, with its input saved.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
