#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "verdict/step_result.h"

// Test runs as a JUnit XML report, the form CI servers keep history with: a suite per device
// run, named after the script; one test case per step, named so the name stays when the
// script moves or grows (";@name", else its command; the k-th time a name comes it gets
// " (k)"); the class is the script's base name without extension. A wrong answer is a
// failure, a run stopped or a port lost under a step an error, a step not run skipped. A
// failed or errored case carries its wire trace in system-out.
namespace kestrova {

struct JUnitCase {
    std::string name;
    std::string className;
    double seconds = 0.0;
    StepVerdict verdict = StepVerdict::Pass;
    std::string message; // failure, error, skipped
    std::string text;    // failure, error: the details
    std::string systemOut;
    // The step's measurements (MeasurementProperties).
    std::vector<std::pair<std::string, std::string>> properties;
};

// A step's measurements as its case's properties, four names for each: "measurement:NAME"
// (the value as measurementNumber writes it), "measurement:NAME:unit" (when it has one),
// "measurement:NAME:limits" (when it has any, in the script's syntax) and
// "measurement:NAME:verdict" ("pass" or "fail").
std::vector<std::pair<std::string, std::string>>
MeasurementProperties(const std::vector<Measurement>& measurements);

struct JUnitSuite {
    std::string name;
    std::string timestamp; // local time, "2026-12-16T14:03:07"
    std::string hostname;
    double seconds = 0.0;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<JUnitCase> cases;
};

std::string JUnitReportText(const std::vector<JUnitSuite>& suites);

// Writes the report; the file is replaced only once the new bytes are on disk. False with
// `error` set when that failed.
bool WriteJUnitReport(const std::string& path, const std::vector<JUnitSuite>& suites,
                      std::string& error);

// Stable names of a run's steps, the one naming the report and the results store use. No
// line number: a step inserted above another must not rename it and cut its history.
class JUnitCaseNames {
public:
    // `given` (";@name"), else the command (blanks around it trimmed); " (k)" from the k-th
    // time a name comes in the run.
    std::string next(const std::string& given, const std::string& command);

private:
    std::unordered_map<std::string, std::uint64_t> seen_;
};

// "smoke" for "/work/tests/smoke.txt".
std::string JUnitClassName(const std::string& scriptPath);

// A step's case: passed, failed (the reason, expected, got and any hint in the text) or
// errored (interrupted).
JUnitCase JUnitCaseFor(const StepResult& result, const std::string& name,
                       const std::string& className);

// The error case of a run stopped while no step was under way and with no step not run to
// carry it (StopIsAnError), named kRunStoppedName.
JUnitCase JUnitRunStoppedCase(const RunSummary& summary, JUnitCaseNames& names,
                              const std::string& className);

// "2026-12-16T14:03:07", the local time now, or `secondsAgo` before.
std::string JUnitTimestampNow(double secondsAgo = 0.0);
// This machine's name.
std::string JUnitHostName();

// The window's report: one suite of the results as they are (no trace, nothing skipped),
// and the error of a stop that no step carries.
std::string JUnitReportText(const std::string& suiteName, const std::vector<StepResult>& results,
                            const RunSummary& summary);
bool WriteJUnitReport(const std::string& path, const std::string& suiteName,
                      const std::vector<StepResult>& results, const RunSummary& summary,
                      std::string& error);

// Text with the five XML special characters escaped, tab, LF and CR as character references,
// well-formed UTF-8 kept (PrintableUtf8At), and every other byte below 0x20 or from 0x7F up
// written as "\xHH": the commands are 8-bit text in no particular code page, and XML 1.0
// cannot carry most control characters.
std::string XmlEscaped(const std::string& text);

} // namespace kestrova
