#include "workspace.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <vector>

namespace vel::bench {

Workspace::Workspace()
    : binDir_(std::filesystem::read_symlink("/proc/self/exe").parent_path()),
      dir_(std::filesystem::temp_directory_path() / ("vel-bench-" + std::to_string(::getpid())))
{
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
}

Workspace::~Workspace()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool Workspace::hasProgram(const std::string& name) const
{
    return ::access(program(name).c_str(), X_OK) == 0;
}

std::string Workspace::iniFor(const std::string& address) const
{
    const auto path = dir_ / (address + ".INI");
    if (!std::filesystem::exists(path))
        std::ofstream(path) << "[Net]\nAddress=" << address << "\n";
    return path.string();
}

std::string Workspace::firmware(std::size_t bytes) const
{
    const auto path = dir_ / ("image-" + std::to_string(bytes) + ".cry");
    if (!std::filesystem::exists(path)) {
        std::mt19937 generator(static_cast<unsigned>(bytes));
        std::vector<char> content(bytes);
        for (char& byte : content)
            byte = static_cast<char>(generator());
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    return path.string();
}

} // namespace vel::bench
