/*
 * Reads the link /proc/self/exe; any error, such as no mounted /proc, gives an empty path.
 */
#include "process/executable_path.h"

namespace vel::ctl {

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace vel::ctl
