#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the results store keeps of a test run: one RunRow per device in a run, one StepRow per
// step. Plain data; texts are UTF-8 and are stored exactly as given.
namespace kestrova {

// A run as the store knows it, handed out by ResultsStore::runStarted. 0 is never a run.
using RunId = std::uint64_t;

enum class RunVerdict { Running, Pass, Fail, Error };
enum class StepVerdict { Pass, Fail, Error, Skipped };

// The words the database holds: "running", "pass", "fail", "error"; and for steps "pass",
// "fail", "error", "skip".
std::string_view verdictText(RunVerdict verdict);
std::string_view verdictText(StepVerdict verdict);

// Values captured from the unit (firmware revision, key serial number ...), in the order they
// were captured; a name captured again keeps its place and takes the new value.
using Identity = std::vector<std::pair<std::string, std::string>>;

void setIdentityValue(Identity& identity, const std::string& name, const std::string& value);
// "firmware=KT-PP 01.02; ksn=FFFF9876543210E00001": for people reading the runs table; the
// run_identity table holds the values for queries.
std::string identityText(const Identity& identity);

struct RunCounts {
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
};

struct RunRow {
    std::string station;      // host name of the machine that ran it
    std::string port;         // as the user wrote it: COM3, /dev/ttyUSB2, simulator
    std::string script;       // the script's file name
    std::string scriptSha256; // lower-case hex of the script's bytes (scriptSha256())
    std::string started;      // UTC, ISO 8601 with milliseconds (utcTimestamp())
    std::string ended;        // same form; empty while the run goes on
    RunVerdict verdict = RunVerdict::Running;
    RunCounts counts;
    Identity identity;
};

struct StepRow {
    std::string name; // how the report names the step, e.g. "smoke.txt:4  44"
    StepVerdict verdict = StepVerdict::Pass;
    double ms = 0.0; // from the command's send to the verdict
    std::string expected;
    std::string got;
    std::string reason;
};

} // namespace kestrova
