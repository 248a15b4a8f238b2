#pragma once

#include <string>
#include <vector>

#include "runner/step_result.h"

// The run as a JUnit XML report, the form CI servers read: one test suite named after the
// script, one test case per step (named by file, line and command), a failure element with the
// reason, expected and got for each failed step.
namespace kestrova {

std::string JUnitReportText(const std::string& suiteName, const std::vector<StepResult>& results,
                            const RunSummary& summary);

// Writes the report; the file is replaced only once the new bytes are on disk. False with
// `error` set when that failed.
bool WriteJUnitReport(const std::string& path, const std::string& suiteName,
                      const std::vector<StepResult>& results, const RunSummary& summary,
                      std::string& error);

// Text with the five XML special characters escaped and bytes that XML 1.0 cannot carry
// (control characters other than tab, LF, CR; bytes that are not valid UTF-8) written as
// "\xHH".
std::string XmlEscaped(const std::string& text);

} // namespace kestrova
