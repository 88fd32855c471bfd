/*
 * Gives each reason its fixed text, and each exit code the reason used when a failure names none.
 * Programs read the texts, so changing one breaks them.
 */
#include "vocabulary/reason.h"

#include "vocabulary/exit_code.h"

namespace vel::ctl {

std::string_view ReasonText(Reason reason)
{
    switch (reason) {
    case Reason::NotInLoaderMode: return "not_in_loader_mode";
    case Reason::RecordError: return "record_error";
    case Reason::Timeout: return "timeout";
    case Reason::Io: return "io";
    case Reason::SendFailed: return "send_failed";
    case Reason::Busy: return "busy";
    case Reason::NotLocated: return "not_located";
    case Reason::Interrupted: return "interrupted";
    case Reason::AnotherMaster: return "another_master";
    case Reason::SecondSource: return "second_source";
    case Reason::Lock: return "lock";
    case Reason::Usage: return "usage";
    // Leaves the switch without a default, so compilers can warn when a new reason has no text.
    case Reason::Unexpected: break;
    }
    return "unexpected";
}

// An exit code can be broader than a reason. Interference gives SecondSource and Io gives Io, so a
// failure caused by another master or a refused send must name its own reason.
Reason ReasonOf(ExitCode exit)
{
    switch (exit) {
    case ExitCode::Usage: return Reason::Usage;
    case ExitCode::NoSuchUnit: return Reason::NotLocated;
    case ExitCode::Timeout: return Reason::Timeout;
    case ExitCode::Io: return Reason::Io;
    case ExitCode::UnitBusy: return Reason::Busy;
    case ExitCode::HungUp:
    case ExitCode::Interrupted:
    case ExitCode::Terminated: return Reason::Interrupted;
    case ExitCode::Interference: return Reason::SecondSource;
    // UnitError ends here too: it covers both a wrong mode and a record error, and the code alone
    // cannot tell which.
    default: break;
    }
    return Reason::Unexpected;
}

} // namespace vel::ctl
