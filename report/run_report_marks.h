#pragma once

#include <string>
#include <vector>

#include "report/junit_report.h"

// A report file tells how its run went only once the run has ended. From the moment a run
// is under way its report says so, as an error a CI reader shows red, so a run that dies
// without writing its own report (killed, power lost) never leaves the last run's green one
// standing; a run refused before it began leaves the reason instead.
namespace kestrova {

// The message of the one case a report of a run under way holds.
inline constexpr const char* kRunNotFinished = "the run did not finish";

// One suite for the script, one errored case: the run is under way and has not finished.
JUnitSuite UnfinishedRunSuite(const std::string& scriptPath);
// One suite for the script, one errored case: the run was refused, and why.
JUnitSuite RefusedRunSuite(const std::string& scriptPath, const std::string& reason);

// True for a suite that only marks a run under way or refused (no unit's result).
bool IsRunMarkSuite(const JUnitSuite& suite);

// The units a station's report holds from its earlier sessions, without the marks of runs
// under way or refused; `error` set when the file is there and is no report of ours.
std::vector<JUnitSuite> EarlierStationSuites(const std::string& path, std::string& error);

// Writes the report of a run under way to `path`; false with `error` set when it failed. A
// station (`station`) keeps the units of its earlier sessions before the mark, and refuses
// (false) a file there that is no report of ours.
bool WriteUnfinishedReport(const std::string& path, const std::string& scriptPath,
                           bool station, std::string& error);
// Puts the refusal in place of whatever report `path` held (a station's earlier units
// kept before it). Best effort: the refusal itself has been said, a path that takes no
// report has nothing green to leave behind, and a file that is no report of ours is left.
void WriteRefusedReport(const std::string& path, const std::string& scriptPath,
                        const std::string& reason, bool station = false);

} // namespace kestrova
