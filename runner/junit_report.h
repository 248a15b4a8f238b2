#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runner/step_result.h"

// The run as a JUnit XML report, the form CI servers read: one test suite named after the
// script, one test case per step (named by file, line and command), a failure element with the
// reason, expected and got for each failed step.
namespace kestrova {

std::string JUnitReportText(const std::string& suiteName, const std::vector<StepResult>& results,
                            const RunSummary& summary);

// One device's steps in a report of several: the suite's name (the port and, once known, the
// unit's identity), the classname its test cases carry, and properties such as the port and
// the captured values.
struct JUnitSuite {
    std::string name;
    std::string className;
    std::vector<StepResult> results;
    RunSummary summary;
    std::vector<std::pair<std::string, std::string>> properties;
};

// One testsuite element per suite inside one testsuites element, counts summed there.
std::string JUnitSuitesText(const std::vector<JUnitSuite>& suites);
bool WriteJUnitSuites(const std::string& path, const std::vector<JUnitSuite>& suites,
                      std::string& error);

// Writes the report; the file is replaced only once the new bytes are on disk. False with
// `error` set when that failed.
bool WriteJUnitReport(const std::string& path, const std::string& suiteName,
                      const std::vector<StepResult>& results, const RunSummary& summary,
                      std::string& error);

// Text with the five XML special characters escaped, tab, LF and CR as character references,
// and every other byte below 0x20 or from 0x7F up written as "\xHH": the commands are 8-bit
// text in no particular code page, and XML 1.0 cannot carry most control characters.
std::string XmlEscaped(const std::string& text);

} // namespace kestrova
