#include "process/standard_streams.h"

namespace vel::ctl {

// Windows velctl opens its lock files as handles, not as C descriptors, and
// writes no packet traces: nothing it opens can take a standard stream's
// place.
bool OpenClosedStandardStreams() { return false; }

} // namespace vel::ctl
