#pragma once

#include <string>

// The tests of this program run in a private network namespace whose
// loopback carries the multicast range (namespace_main.cpp); this says what
// kept the process out of it, empty when it is in.  Such tests need root and
// are skipped otherwise.
extern std::string g_namespaceProblem;
