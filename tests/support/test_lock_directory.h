#pragma once

#include <stdlib.h>

#include "temporary_directory.h"

// The window and velctl lock every unit they work on in the host's lock
// directory, and the tests all name unit 1A07: test programs that run at
// once would find each other's locks.  A test program that includes this
// gives the programs it starts, and the window it builds, a lock directory
// of its own, made before main and removed at exit; a fixture may still
// choose another for its test.
struct TestLockDirectory {
    TestLockDirectory() { ::setenv("VEL_LOCK_DIR", directory.path().c_str(), 1); }
    TemporaryDirectory directory{"vel-test-locks"};
};
inline const TestLockDirectory kTestLockDirectory;
