#include "workspace.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

namespace vel::bench {

Workspace::Workspace() : binDir_(std::filesystem::read_symlink("/proc/self/exe").parent_path()) {}

bool Workspace::hasProgram(const std::string& name) const { return ::access(program(name).c_str(), X_OK) == 0; }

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
        // Written in pieces: a child started later inherits this process's
        // peak memory as its own (ru_maxrss survives posix_spawn's exec), so
        // a large file held whole would show in velctl's peak memory.
        std::mt19937 generator(static_cast<unsigned>(bytes));
        std::ofstream out(path, std::ios::binary);
        std::vector<char> piece(std::size_t{64} << 10);
        for (std::size_t written = 0; written < bytes; written += piece.size()) {
            const std::size_t size = std::min(piece.size(), bytes - written);
            for (std::size_t i = 0; i < size; ++i)
                piece[i] = static_cast<char>(generator());
            out.write(piece.data(), static_cast<std::streamsize>(size));
        }
    }
    return path.string();
}

} // namespace vel::bench
