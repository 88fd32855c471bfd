// Configuration files on Windows: judged by their status before they are
// opened; Windows has no FIFOs or devices among files.
#include "config/configuration_file.h"

#include <fstream>
#include <system_error>

namespace vel {

// None is kept for a missing file, while an empty file gives an empty string. The type is checked
// before the size, and the size before the buffer is made, so the allocation never exceeds
// kConfigurationSizeLimit.
std::optional<std::string> ReadConfigurationBytes(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before the error code, which status() may set for a missing file as well; in the
    // other order a missing file could throw.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (error)
        throw ConfigurationError(file, "cannot be opened: " + error.message());
    if (status.type() == std::filesystem::file_type::directory)
        throw ConfigurationError(file, "is a folder, not a regular file");
    if (status.type() != std::filesystem::file_type::regular)
        throw ConfigurationError(file, "is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw ConfigurationError(file, "cannot be read: " + error.message());
    if (size > kConfigurationSizeLimit)
        throw ConfigurationError(file, std::string("is larger than ") + kConfigurationSizeLimitText +
                                           ", too large for a configuration file");
    // Binary mode keeps "\r\n" as two bytes; text mode would merge them, and the count below would
    // fall short of the size.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ConfigurationError(file, "cannot be opened");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        throw ConfigurationError(file, "cannot be read");
    return bytes;
}

} // namespace vel
