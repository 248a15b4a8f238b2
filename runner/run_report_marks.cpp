/*
 * Builds JUnit reports of a single errored case for a run that has no results of its own: one says
 * the run began and has not ended, the other that it was refused before anything was sent. Both
 * get their suite from the same helper and differ only in message and text.
 */
#include "runner/run_report_marks.h"

#include "framing/display.h"

namespace kestrova {

namespace {

JUnitSuite errorSuite(const std::string& scriptPath, const std::string& caseName,
                      const std::string& message, const std::string& text) {
    JUnitSuite suite;
    suite.name = JUnitClassName(scriptPath);
    suite.timestamp = JUnitTimestampNow();
    suite.hostname = JUnitHostName();
    JUnitCase c;
    c.name = caseName;
    c.className = suite.name;
    c.outcome = JUnitCase::Outcome::Errored;
    c.message = message;
    c.text = text;
    suite.cases.push_back(std::move(c));
    return suite;
}

} // namespace

JUnitSuite UnfinishedRunSuite(const std::string& scriptPath) {
    return errorSuite(scriptPath, "the run", kRunNotFinished,
                      "The run began and has not ended. Its own report replaces this one when "
                      "it ends; still here after the run, this report means the program ended "
                      "without writing it (killed, or the machine went down).");
}

JUnitSuite RefusedRunSuite(const std::string& scriptPath, const std::string& reason) {
    // The reason goes through PrintableForm once, here, and the result serves as both the case's
    // message and the first line of its text.
    const std::string message = "the run was refused: " + PrintableForm(reason);
    return errorSuite(scriptPath, "the run", message,
                      message + "\nNothing was sent.");
}

// An empty path is not filtered here, unlike in WriteRefusedReport; the writer's result and
// `error` go back to the caller.
bool WriteUnfinishedReport(const std::string& path, const std::string& scriptPath,
                           std::string& error) {
    return WriteJUnitReport(path, {UnfinishedRunSuite(scriptPath)}, error);
}

void WriteRefusedReport(const std::string& path, const std::string& scriptPath,
                        const std::string& reason) {
    if (path.empty()) {
        return;
    }
    // A failed write stays silent: the function returns nothing, so the caller cannot tell whether
    // the report exists.
    std::string ignored;
    WriteJUnitReport(path, {RefusedRunSuite(scriptPath, reason)}, ignored);
}

} // namespace kestrova
