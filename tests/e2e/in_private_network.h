#pragma once

#include <string>

// The window tests of this program run in a private network namespace of
// their own (window_in_namespace_main.cpp); this says what kept the process
// out of it, empty when it is in.  They need root and are skipped otherwise.
extern std::string g_namespaceProblem;
