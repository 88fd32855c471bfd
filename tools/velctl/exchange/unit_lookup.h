#pragma once

#include <optional>
#include <vector>

#include "exchange/session.h"
#include "process/unit_lock.h"
#include "vocabulary/unit_text.h"

namespace vel::ctl {

// Locates the units and returns every answer heard within the wait.
std::vector<StatusReply> LocateUnits(Session& session, Duration wait, std::vector<UnitRef> wanted = {});

// Every located unit, ordered by key.
void SortByKey(std::vector<StatusReply>& units);

// Throws Failure (NoSuchUnit) when fewer than `expect` units were located,
// naming those that were.  Nothing when `expect` is 0.
void ExpectUnits(const std::vector<StatusReply>& located, std::size_t expect, Duration wait);

// For each named unit, its answer among `located`, or none.  Throws Failure
// (Usage) when a unit named by address is reported by several units.
std::vector<std::optional<StatusReply>> MatchUnits(const std::vector<NamedUnit>& units,
                                                   const std::vector<StatusReply>& located);

// For each named unit, its answer to a locate, or none when it did not
// answer within the wait.  The wait ends once every unit named by key has
// answered; a unit named by address is awaited the whole wait, so that
// another unit reporting the same address is heard too.
std::vector<std::optional<StatusReply>> FindUnits(Session& session, const std::vector<NamedUnit>& units, Duration wait);

// The one named unit's answer for a command on it, holding its lock: taken
// before any traffic when the unit is named by key, else once it has
// answered.  Throws Failure (NoSuchUnit) when it gave none, Failure
// (UnitBusy) when another process holds the lock, Failure (Interference)
// when it answered from several addresses.
// With `everyone`, the locate lasts the whole wait and every unit heard is
// kept there.
StatusReply ClaimUnit(Session& session, UnitLocks& locks, const NamedUnit& unit, Duration wait,
                      std::vector<StatusReply>* everyone = nullptr);

// "no unit 1A07 answered within 1 s"
std::string NotFoundMessage(const NamedUnit& unit, Duration wait);

} // namespace vel::ctl
