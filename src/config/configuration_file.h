#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vel {

// A configuration file that exists but cannot be used; the message names the
// file and the cause.  A program never falls back to its default address for
// it: the file says where requests go, and it could not be heard.
class ConfigurationError : public std::runtime_error {
public:
    ConfigurationError(const std::filesystem::path& file, const std::string& cause)
        : std::runtime_error(file.string() + ": " + cause)
    {
    }
};

// A configuration file holds a few lines; anything larger is not one.
inline constexpr std::uintmax_t kConfigurationSizeLimit = 1024 * 1024;
inline constexpr const char* kConfigurationSizeLimitText = "1 MiB";

// The bytes of `file`, or none when it does not exist.  It is opened without
// blocking and read only when it is a regular file no larger than
// kConfigurationSizeLimit, so that a FIFO, a device or a folder of that name
// can neither hang the program nor fill its memory.  Throws
// ConfigurationError when it exists and cannot be read whole.
std::optional<std::string> ReadConfigurationBytes(const std::filesystem::path& file);

} // namespace vel
