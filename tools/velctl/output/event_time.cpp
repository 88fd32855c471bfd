/*
 * Formats a system clock time as UTC text by splitting it into whole seconds, for the calendar
 * fields, and the milliseconds left over.
 */
#include "output/event_time.h"

#include <cstdio>
#include <ctime>

namespace vel::ctl {

std::string EventTime(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch());
    // floor rounds down even before 1970, keeping the remainder within 0 to 999: -1 ms becomes -1
    // s and 999 ms, where a plain cast would leave -1 ms.
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto epochSeconds = static_cast<std::time_t>(wholeSeconds.count());
    const auto millis = (sinceEpoch - wholeSeconds).count();
    std::tm utc{};
#ifdef _WIN32
    ::gmtime_s(&utc, &epochSeconds);
#else
    ::gmtime_r(&epochSeconds, &utc);
#endif
    char text[64]; // more than the 24 used: room for any int in each field, as GCC counts
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace vel::ctl
