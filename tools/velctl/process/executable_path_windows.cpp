#include "process/executable_path.h"

#include <windows.h>

#include <vector>

namespace vel::ctl {

std::filesystem::path ExecutablePath()
{
    // A path longer than the buffer is cut short; the buffer grows until it is not.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace vel::ctl
