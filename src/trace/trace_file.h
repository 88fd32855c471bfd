#pragma once

#include <filesystem>
#include <stdexcept>

namespace vel {

// A trace that cannot be opened or written; the message names the file and
// the reason.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens `path` for a new trace.  A trace holds every record of the firmware
// it saw loaded, and its name may come from a configuration file, so: a new
// file is readable by its owner only; a symbolic link is not followed; an
// existing file is replaced only when it is a regular file that is empty or
// holds an earlier trace, never a firmware image, a configuration or a
// device.  Returns the open file descriptor.  Throws TraceError.
int OpenTraceFile(const std::filesystem::path& path);

} // namespace vel
