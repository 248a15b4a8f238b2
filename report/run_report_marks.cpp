/*
 * Builds a report of one errored case for a run that has no results yet or was refused, recognises
 * such a suite when it is read back, and writes it to disk. Both kinds of suite come from
 * errorSuite and both writers go through writeMark, which for a station first reads the file and
 * carries its other suites over. IsRunMarkSuite matches the literal case name and messages the two
 * builders use, so those strings must change together.
 */
#include "report/run_report_marks.h"

#include "framing/display.h"
#include "report/junit_reader.h"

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
    c.verdict = StepVerdict::Error;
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
    const std::string message = "the run was refused: " + PrintableForm(reason);
    return errorSuite(scriptPath, "the run", message,
                      message + "\nNothing was sent.");
}

bool IsRunMarkSuite(const JUnitSuite& suite) {
    // A suite with any property or a second case counts as a unit's result, so adding either to
    // errorSuite would make old marks stay in station files.
    if (suite.cases.size() != 1 || !suite.properties.empty()) {
        return false;
    }
    // rfind from position 0 can match only at the start, so this tests a prefix: "the run was
    // refused: port busy" matches whatever reason follows.
    const JUnitCase& c = suite.cases.front();
    return c.name == "the run" && c.verdict == StepVerdict::Error &&
           (c.message == kRunNotFinished || c.message.rfind("the run was refused: ", 0) == 0);
}

std::vector<JUnitSuite> EarlierStationSuites(const std::string& path, std::string& error) {
    std::vector<JUnitSuite> suites = ReadJUnitSuites(path, error);
    // Marks are dropped on each read, so repeated starts at a station do not pile them up.
    std::erase_if(suites, IsRunMarkSuite);
    return suites;
}

namespace {

// The mark, after a station's earlier units when `station`.
bool writeMark(const std::string& path, JUnitSuite mark, bool station, std::string& error) {
    std::vector<JUnitSuite> suites;
    if (station) {
        suites = EarlierStationSuites(path, error);
        // Nothing has been written at this point, so returning here leaves the file as it was.
        if (!error.empty()) {
            error = "cannot keep the units already in it: " + error;
            return false;
        }
    }
    suites.push_back(std::move(mark));
    return WriteJUnitReport(path, suites, error);
}

} // namespace

bool WriteUnfinishedReport(const std::string& path, const std::string& scriptPath,
                           bool station, std::string& error) {
    return writeMark(path, UnfinishedRunSuite(scriptPath), station, error);
}

void WriteRefusedReport(const std::string& path, const std::string& scriptPath,
                        const std::string& reason, bool station) {
    if (path.empty()) {
        return;
    }
    std::string ignored;
    writeMark(path, RefusedRunSuite(scriptPath, reason), station, ignored);
}

} // namespace kestrova
