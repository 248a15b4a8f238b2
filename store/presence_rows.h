#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a station is now, as it tells the results store: who it is and what each of its
// fixtures does. Not a result: only the latest word counts, and a word the store did not take
// is said again by the next heartbeat, never kept in the spool. Plain data.
namespace kestrova {

// What a fixture does: "waiting", "testing", "held" (the unit waits: the store full, the
// unit's earlier tests asked for), "done" (the unit tested, still plugged), "stopped".
struct FixturePresence {
    std::string port;
    std::string state = "waiting";
    std::uint64_t unitNumber = 0; // the station's number of the unit under test or last tested
    std::string unit;             // its serial (the unit key's capture) when known
    std::uint64_t step = 0;       // steps finished of the unit under test
    std::uint64_t steps = 0;      // steps it is to take
    std::string lastVerdict;      // UnitVerdictWord of the last unit here; empty before one
    std::string lastUnit;         // that unit's serial
    std::string lastReason;       // why it did not pass, in brief
    std::string note;             // why a unit is held
    std::string since;            // store time (UTC) the state began
};

struct StationPresence {
    std::string station;
    std::string host;
    std::string version; // the program's version
    std::string script;
    std::string scriptSha256;
    std::string operatorName;
    std::string started;   // store time the station opened
    std::string heard;     // store time of this word
    int heartbeatSeconds = 0; // how often it speaks when nothing changes
    std::vector<FixturePresence> fixtures;
};

} // namespace kestrova
