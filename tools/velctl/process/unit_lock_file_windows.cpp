// Unit locks on Windows: LockFileEx on files in the user's own application
// data folder.  The lock covers a byte far beyond the file's text, since a
// locked range cannot be read by others and the text names the holder.
#include "process/unit_lock.h"

#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "commands/exit_code.h"

namespace vel::ctl {
namespace {

constexpr DWORD kLockedByteHigh = 0x40000000; // offset 2^62

// Reads the thread's last error, so it must be called before another system call can replace it.
std::string lastError()
{
    return std::system_category().message(static_cast<int>(::GetLastError()));
}

std::string holderOf(HANDLE file)
{
    char text[32] = {};
    DWORD length = 0;
    // A zeroed OVERLAPPED makes the read start at offset 0, wherever the file pointer stands.
    OVERLAPPED start{};
    const bool read = ::ReadFile(file, text, sizeof text - 1, &length, &start) != 0;
    // A failed read, an empty file or text that is no number all give 0 and so the general
    // wording; the zeroed buffer keeps its last byte as the end of the text.
    const long pid = read && length > 0 ? std::strtol(text, nullptr, 10) : 0;
    return pid > 0 ? "velctl process " + std::to_string(pid) : "another velctl process";
}

} // namespace

UnitLocks::UnitLocks(std::filesystem::path directory) : directory_(std::move(directory))
{
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error)
        throw Failure(ExitCode::Io, "lock directory " + directory_.string() + " cannot be made: " + error.message());
}

// Closing a handle releases its lock; the lock files stay on disk for the next run.
UnitLocks::~UnitLocks()
{
    for (const std::intptr_t file : files_)
        ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::optional<std::string> UnitLocks::lockFile(const std::filesystem::path& path, const std::string& what)
{
    // Sharing for reading and writing lets a second process open the file while it is locked.
    // Without it the open itself would fail, and the caller would get an I/O failure in place of
    // the holder's name.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Failure(ExitCode::Io, "cannot open lock file " + path.string() + ": " + lastError());
    OVERLAPPED lockedByte{};
    lockedByte.OffsetHigh = kLockedByteHigh;
    // Locks one byte without waiting. Windows allows a lock beyond the end of the file, so the
    // file does not grow for it.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockedByte) == 0) {
        // Kept because holderOf and CloseHandle may replace the last error before it is tested
        // again below.
        const DWORD error = ::GetLastError();
        std::string busy = error == ERROR_LOCK_VIOLATION ? what + " is busy: " + holderOf(file) + " holds it"
                                                         : "cannot lock " + path.string() + ": " + lastError();
        ::CloseHandle(file);
        if (error != ERROR_LOCK_VIOLATION)
            throw Failure(ExitCode::Io, busy);
        return busy;
    }
    const std::string pid = std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    OVERLAPPED start{};
    // The file pointer is moved to 0 because SetEndOfFile cuts there; that clears an older,
    // perhaps longer, number. The write takes its position from `start` instead.
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || ::SetEndOfFile(file) == 0 ||
        ::WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &start) == 0 ||
        written != pid.size()) {
        // Taken before CloseHandle, which could replace the error.
        const std::string why = lastError();
        ::CloseHandle(file);
        throw Failure(ExitCode::Io, "cannot write lock file " + path.string() + ": " + why);
    }
    // The handle is stored as an integer and cast back in the destructor; it must stay open for as
    // long as the unit is to be locked.
    files_.push_back(reinterpret_cast<std::intptr_t>(file));
    return std::nullopt;
}

std::filesystem::path DefaultLockDirectory()
{
    // An unset or empty variable falls back to the temporary directory.
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
        return std::filesystem::path(local) / "velctl" / "locks";
    return std::filesystem::temp_directory_path() / "velctl-locks";
}

} // namespace vel::ctl
