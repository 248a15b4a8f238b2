#pragma once

#include <QSqlDatabase>

#include <string>

#include "store/store_target.h"

// A run whose program ended before the run did (killed, the machine went down) stays
// "running" in the store for ever unless someone closes it. The station it ran on is the one
// that can tell: when that station opens the store again, its runs still running are marked
// as errors, each with a step row that says why. Another station's runs are left alone.
namespace kestrova {

// The reason the marking step row gives.
inline constexpr const char* kProgramEndedBeforeUnit =
    "the program ended before this unit finished";

// Marks the runs of `station` still "running" that started before `startedBefore` (the time
// the marking program opened the store, utcTimestamp form) as errors, in one transaction: the
// runs it started itself since are left alone. Empty when done; otherwise what is wrong.
std::string markUnfinishedRuns(QSqlDatabase& db, StoreKind kind, const std::string& station,
                               const std::string& startedBefore);

} // namespace kestrova
