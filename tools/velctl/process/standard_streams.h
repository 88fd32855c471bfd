#pragma once

namespace vel::ctl {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before
// velctl opens anything: otherwise a file it opens (a packet trace, a lock
// file) would take the free number and receive what is written to stdout
// or stderr.  Returns whether stdout was closed, as the results then cannot
// be written.
bool OpenClosedStandardStreams();

} // namespace vel::ctl
