// Unit locks on Windows: LockFileEx on files in the user's own application
// data folder.  The lock covers a byte far beyond the file's text, since a
// locked range cannot be read by others and the text names the holder.
// A file that another process may hold open cannot be removed safely, so
// the files stay when released.
#include "locks/unit_locks.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace vel {
namespace {

// Goes into the upper 32 bits of the lock's offset while the lower ones stay zero: 2^30 times 2^32
// gives the 2^62. Windows lets a range past a file's end be locked, so the file need not grow.
constexpr DWORD kLockedByteHigh = 0x40000000; // offset 2^62

std::string lastError() { return std::system_category().message(static_cast<int>(::GetLastError())); }

// Reads through the refused caller's own handle, at an explicit offset 0 and at most 63 bytes. A
// failed read passes on an empty text, which HolderOf turns into "another process".
std::string holderOf(HANDLE file)
{
    char text[64] = {};
    DWORD length = 0;
    OVERLAPPED start{};
    const bool read = ::ReadFile(file, text, sizeof text - 1, &length, &start) != 0;
    return HolderOf(std::string(text, read ? length : 0));
}

} // namespace

UnitLocks::UnitLocks(std::filesystem::path directory, std::string program)
    : directory_(std::move(directory)), program_(std::move(program))
{
    // Makes missing parents too; a directory that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error)
        throw LockError("lock directory " + directory_.string() + " cannot be made: " + error.message());
}

std::optional<std::intptr_t> UnitLocks::lockFile(const std::filesystem::path& path, std::string& holder)
{
    // Sharing for read and write lets a second process open the file while the first holds it, so
    // it gets as far as the lock attempt and can read the holder's text. Without it the open
    // itself would fail and a busy unit would end in an exception.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw LockError("cannot open lock file " + path.string() + ": " + lastError());
    OVERLAPPED lockedByte{};
    lockedByte.OffsetHigh = kLockedByteHigh;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockedByte) == 0) {
        // Kept at once, since the read and the close below may change the thread's last error.
        const DWORD error = ::GetLastError();
        const std::string why = lastError();
        if (error == ERROR_LOCK_VIOLATION)
            holder = holderOf(file);
        ::CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION)
            return std::nullopt;
        throw LockError("cannot lock " + path.string() + ": " + why);
    }
    const std::string text = program_ + " " + std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    OVERLAPPED start{};
    // Emptied before writing, or a shorter text would leave the tail of a longer one: "velctl
    // 4711" over "velctl 14711". A failure closes the handle, which gives up the lock as well.
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || ::SetEndOfFile(file) == 0 ||
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &start) == 0 ||
        written != text.size()) {
        const std::string why = lastError();
        ::CloseHandle(file);
        throw LockError("cannot write lock file " + path.string() + ": " + why);
    }
    // The open handle is the lock, so it passes to the caller, who must hand it to unlockFile.
    return reinterpret_cast<std::intptr_t>(file);
}

// Closing the handle makes the system drop the byte lock, so no separate unlock call is needed.
void UnitLocks::unlockFile(const std::filesystem::path&, std::intptr_t file)
{
    ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::filesystem::path DefaultLockDirectory()
{
    if (const char* chosen = std::getenv("VEL_LOCK_DIR"); chosen && *chosen) {
        const std::filesystem::path named(chosen);
        if (!named.is_absolute())
            throw LockError("VEL_LOCK_DIR=" + std::string(chosen) + " is not an absolute path");
        std::error_code ignored;
        // With an error code a path that is missing or cannot be queried gives false instead of a
        // filesystem exception, so both end in the LockError below.
        if (!std::filesystem::is_directory(named, ignored))
            throw LockError("VEL_LOCK_DIR=" + std::string(chosen) + " is not a directory");
        return named;
    }
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
        return std::filesystem::path(local) / "velctl" / "locks";
    // This folder need not exist yet: the UnitLocks constructor makes it.
    return std::filesystem::temp_directory_path() / "velctl-locks";
}

std::string NetworkNamespace() { return ""; }

void RaiseDescriptorLimit() {}

std::size_t DescriptorsLeft() { return SIZE_MAX; }

} // namespace vel
