#pragma once

#include <filesystem>

namespace vel::ctl {

// Where this program's executable lies, links resolved; empty when the
// system does not say.
std::filesystem::path ExecutablePath();

} // namespace vel::ctl
