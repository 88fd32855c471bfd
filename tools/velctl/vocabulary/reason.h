#pragma once

#include <string_view>

namespace vel::ctl {

// Why a unit's command, or the command itself, failed, as JSON gives it
// ("reason"); the texts are kept stable for programs that read them (see
// ReasonText).
enum class Reason {
    NotInLoaderMode,
    RecordError,
    Timeout,
    Io,
    SendFailed,
    Busy,
    NotLocated,
    Interrupted,
    AnotherMaster,
    SecondSource,
    Lock, // the unit's lock file cannot be used
    Usage,
    Unexpected,
};

// "not_in_loader_mode", "record_error", ...
std::string_view ReasonText(Reason reason);

} // namespace vel::ctl
