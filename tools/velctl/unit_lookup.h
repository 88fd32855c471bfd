#pragma once

#include <optional>
#include <vector>

#include "command_line.h"
#include "session.h"

namespace vel::ctl {

// Locates the units and returns every answer heard within the wait.
std::vector<StatusReply> LocateUnits(Session& session, Duration wait, std::vector<UnitRef> wanted = {});

// For each named unit, its answer to a locate, or none when it did not
// answer within the wait (which ends once all have answered).
std::vector<std::optional<StatusReply>> FindUnits(Session& session, const std::vector<NamedUnit>& units,
                                                  Duration wait);

// The one named unit's answer.  Throws Failure (NoSuchUnit) when it gave none.
StatusReply FindUnit(Session& session, const NamedUnit& unit, Duration wait);

// "no unit 1A07 answered within 1 s"
std::string NotFoundMessage(const NamedUnit& unit, Duration wait);

} // namespace vel::ctl
