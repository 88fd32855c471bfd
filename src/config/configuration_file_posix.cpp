// Configuration files on POSIX systems: opened with O_NONBLOCK, so that
// opening a FIFO returns at once, and judged by what the descriptor is.
#include "config/configuration_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vel {
namespace {

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<std::string> ReadConfigurationBytes(const std::filesystem::path& file)
{
    // A missing file is told without a descriptor, which may be short.
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return std::nullopt;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw ConfigurationError(file, std::string("cannot be opened: ") + std::strerror(errno));
    }
    const Descriptor open(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw ConfigurationError(file, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw ConfigurationError(file, "is " + kindOf(status.st_mode) + ", not a regular file");
    const auto tooLarge = [&] {
        return ConfigurationError(file, std::string("is larger than ") + kConfigurationSizeLimitText +
                                            ", too large for a configuration file");
    };
    if (static_cast<std::uintmax_t>(status.st_size) > kConfigurationSizeLimit)
        throw tooLarge();
    // Read to its end, one byte beyond the limit at most: the file may have
    // grown since it was measured.
    std::string bytes(kConfigurationSizeLimit + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ConfigurationError(file, std::string("cannot be read: ") + std::strerror(errno));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kConfigurationSizeLimit)
        throw tooLarge();
    bytes.resize(filled);
    return bytes;
}

} // namespace vel
