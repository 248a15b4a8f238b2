#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verdict/measurement.h"
#include "verdict/step_counts.h"
#include "verdict/step_verdict.h"
#include "verdict/unit_identity.h"
#include "verdict/unit_verdict.h"

// What the results store keeps of a test run: one RunRow per device in a run, one StepRow per
// step. Plain data; texts are UTF-8 and are stored exactly as given.
namespace kestrova {

// A run as the store knows it, handed out by ResultsStore::runStarted. 0 is never a run.
using RunId = std::uint64_t;

// The unit's verdict, the step verdicts, the counts and the identity are the ones every face
// uses; the store holds their words (UnitVerdictWord, StepVerdictWord) and IdentityText.

struct RunRow {
    // The run's own id, made by the program (ResultsStore::runStarted fills it when empty):
    // a row sent again after a commit whose answer was lost is known by it, never doubled.
    std::string runUid;
    std::string operatorName; // who ran it; empty when no one said
    std::string station;      // host name of the machine that ran it
    std::string port;         // as the user wrote it: COM3, /dev/ttyUSB2, simulator
    std::string script;       // the script's file name
    std::string scriptSha256; // lower-case hex of the script's bytes (scriptSha256())
    std::string started;      // UTC, ISO 8601 with milliseconds (utcTimestamp())
    std::string ended;        // same form; empty while the run goes on
    UnitVerdict verdict = UnitVerdict::Running;
    StepCounts counts;
    UnitIdentity identity;
};

struct StepRow {
    std::string name; // how the report names the step, e.g. "smoke.txt:4  44"
    StepVerdict verdict = StepVerdict::Pass;
    double ms = 0.0; // from the command's send to the verdict
    std::string expected;
    std::string got;
    std::string reason;
    std::vector<Measurement> measurements; // in the order the step took them
};

} // namespace kestrova
