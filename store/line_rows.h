#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "verdict/measurement.h"

// What the line's page and the factory's systems read from the store besides a shift's
// figures: one record per tested unit, in pages. Plain data.
namespace kestrova {

// One finished run of a unit (a test, a retest, a refusal or an error), as the factory's
// systems take it.
struct UnitRecord {
    std::uint64_t id = 0;  // the store's run id (the cursor's tie-break)
    std::string runUid;    // the run's own id, stable across stores
    std::string unit;      // the unit key's capture; empty when the run never got it
    std::vector<std::pair<std::string, std::string>> identity; // every capture, by name
    std::string station;
    std::string port;
    std::string operatorName;
    std::string script;
    std::string scriptSha256;
    std::string verdict; // the store's word: pass, fail, error, refused
    std::string failingStep; // the first failed step, else the first step in error
    std::string failingVerdict; // that step's word
    std::string reason;  // that step's reason
    std::string started; // store times (UTC)
    std::string ended;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
    // Every measurement of the run's steps, in the order they were taken; a value the store
    // holds as no number reads as NaN.
    std::vector<Measurement> measurements;
};

// Runs started at or after `since` (a store time), in the order of their start, after the
// cursor's run when one is given.
struct UnitRecordsQuery {
    std::string since;
    std::string cursorStarted; // the last record's start and id; empty: from `since`
    std::uint64_t cursorId = 0;
    std::uint64_t limit = 100;
    std::string unitKey = "serial";
};

struct UnitRecords {
    std::vector<UnitRecord> records;
    bool more = false; // another page follows the last record
};

} // namespace kestrova
