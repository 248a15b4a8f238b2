// How a run's end is told: a run stopped between steps counts an error in every face (the
// report's cases, the closing line, the store's rows and figures); the report's totals are
// the ones every reader counts; names stay apart and keep a script's UTF-8.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "junit_check.h"
#include "report/junit_report.h"
#include "runner/script.h"
#include "runner/step_cases.h"
#include "runner/unit_tracker.h"

namespace kestrova {
namespace {

class RowListener : public RunListener {
public:
    std::vector<std::pair<std::string, StepVerdict>> rows;
    void unitStarted(const UnitStart&) override {}
    void identityCaptured(std::uint64_t, const Captured&) override {}
    void stepFinished(std::uint64_t, const StepResult& result) override {
        rows.emplace_back(result.command, result.verdict);
    }
    void stepNotRun(std::uint64_t, const ScriptStep& step, const std::string&,
                    StepVerdict verdict) override {
        rows.emplace_back(step.name.empty() ? step.text : step.name, verdict);
    }
    void unitEnded(const UnitEnd&) override {}
};

StepResult passed(const std::string& command) {
    StepResult result;
    result.command = command;
    result.verdict = StepVerdict::Pass;
    return result;
}

ScriptStep stepOf(const std::string& text) {
    ScriptStep step;
    step.text = text;
    return step;
}

// A run of `ran` passed steps of `planned`, stopped by the operator between steps.
RunSummary stoppedBetweenSteps(std::uint64_t ran, std::uint64_t planned) {
    RunSummary summary;
    summary.counts.passed = ran;
    summary.planned = planned;
    summary.stopped = true;
    summary.interrupted = true;
    summary.stopReason = "stopped by SIGTERM";
    return summary;
}

struct StopCase {
    const char* name;
    RunSummary summary;
    std::vector<ScriptStep> notRun; // as the run could list them
    StepCounts unitCounts;          // the store's figures
    std::vector<std::pair<std::string, StepVerdict>> rows; // the store's rows
};

TEST(RunEnd, AStopBetweenStepsIsAnErrorInEveryFaceEvenWithNoStepLeftToCarryIt) {
    const StopCase cases[] = {
        // The next step carries the stop, as it always did.
        {"a step left", stoppedBetweenSteps(1, 2), {stepOf("44")}, StepCounts{1, 0, 1, 0},
         {{"44", StepVerdict::Pass}, {"44", StepVerdict::Error}}},
        // Only pauses were left (or the steps left were past what a walk reads).
        {"no step left", stoppedBetweenSteps(1, 1), {}, StepCounts{1, 0, 1, 0},
         {{"44", StepVerdict::Pass}, {"the run was stopped", StepVerdict::Error}}},
        {"a step left, not listed", stoppedBetweenSteps(1, 2), {}, StepCounts{1, 0, 1, 0},
         {{"44", StepVerdict::Pass}, {"the run was stopped", StepVerdict::Error}}},
        {"a script of pauses", stoppedBetweenSteps(0, 0), {}, StepCounts{0, 0, 1, 0},
         {{"the run was stopped", StepVerdict::Error}}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummaryLine(c.summary), std::to_string(c.summary.counts.passed) +
                                              " passed, 0 failed, 1 error");

        StepCases steps("smoke");
        JUnitSuite suite;
        for (std::uint64_t k = 0; k < c.summary.counts.passed; ++k) {
            steps.add(passed("44"));
        }
        steps.appendTo(suite, c.summary, c.notRun);
        std::size_t errors = 0;
        for (const JUnitCase& one : suite.cases) {
            errors += one.verdict == StepVerdict::Error ? 1 : 0;
        }
        EXPECT_EQ(errors, 1u);
        const std::string xml = JUnitReportText({suite});
        EXPECT_NE(xml.find("errors=\"1\""), std::string::npos) << xml;

        RowListener rows;
        UnitTracker unit(UnitStart{}, &rows);
        unit.started(c.summary.planned, {});
        for (std::uint64_t k = 0; k < c.summary.counts.passed; ++k) {
            unit.step(passed("44"));
        }
        const UnitEnd& end = unit.ended(c.summary, {}, c.notRun);
        EXPECT_EQ(UnitStepCounts(end), c.unitCounts);
        EXPECT_EQ(rows.rows, c.rows);
    }
}

TEST(RunEnd, TheTotalsOfTheWholeReportAreLeftToTheSuitesThatCanCarrySkipped) {
    JUnitSuite suite;
    suite.name = "smoke";
    suite.timestamp = "2026-12-16T14:03:07";
    suite.hostname = "bench";
    StepCases steps("smoke");
    steps.add(passed("44"));
    RunSummary summary = stoppedBetweenSteps(1, 4);
    steps.appendTo(suite, summary, {stepOf("72"), stepOf("53"), stepOf("41")});
    const std::string xml = JUnitReportText({suite});
    // A reader that takes its totals from <testsuites> (which cannot say skipped) would
    // count the two skipped steps as passed; without totals there, it sums the suites.
    const std::size_t open = xml.find("<testsuites");
    const std::string whole = xml.substr(open, xml.find('>', open) - open);
    EXPECT_EQ(whole.find("tests="), std::string::npos) << whole;
    EXPECT_EQ(whole.find("failures="), std::string::npos) << whole;
    EXPECT_EQ(whole.find("errors="), std::string::npos) << whole;
    EXPECT_NE(xml.find("tests=\"4\" failures=\"0\" errors=\"1\" skipped=\"2\""),
              std::string::npos)
        << xml;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("report.xml");
    std::string error;
    ASSERT_TRUE(WriteJUnitReport(path.toStdString(), {suite}, error)) << error;
    EXPECT_EQ(testing::JUnitProblems(path), "");
}

TEST(RunEnd, AGivenNameThatAGeneratedOneCanTakeIsAScriptErrorNamingBothLines) {
    struct NameCase {
        const char* name;
        const char* script;
        const char* error; // empty: no error
    };
    const NameCase cases[] = {
        {"given after", "72\n72\n;@name 72 (2)\n44\n",
         "rig.txt:4: the name \"72 (2)\" is the name the step at line 1 takes when it comes again"},
        {"given before", ";@name 72 (2)\n44\n72\n",
         "rig.txt:2: the name \"72 (2)\" is the name the step at line 3 takes when it comes again"},
        {"a given base", ";@name firmware\n44\n;@name firmware (3)\n72\n",
         "rig.txt:4: the name \"firmware (3)\" is the name the step at line 2 takes when it comes again"},
        {"a command's own name", ";@name 72\n44\n72\n",
         "rig.txt:2: the name \"72\" is the name the step at line 3 takes"},
        {"apart", ";@name 72 (b)\n44\n72\n;@name 72 (1)\n44\n", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptParse parse = ParseScript(c.script, "rig.txt");
        if (*c.error == '\0') {
            EXPECT_TRUE(parse.errors.empty()) << parse.errors.front().text();
        } else {
            ASSERT_EQ(parse.errors.size(), 1u);
            EXPECT_EQ(parse.errors[0].text(), c.error);
        }
    }
}

TEST(RunEnd, ScriptTextKeepsItsUtf8InNamesAndTheReport) {
    JUnitCaseNames names;
    EXPECT_EQ(names.next("caf\xC3\xA9 \xE4\xB8\xAD", "44"), "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_EQ(names.next("", "44\x02"), "44<STX>");
    EXPECT_EQ(names.next("", "44\xFF"), "44<0xFF>");
    // In the report, UTF-8 stays UTF-8 and a byte that is not UTF-8 is escaped.
    EXPECT_EQ(XmlEscaped("caf\xC3\xA9 \xE4\xB8\xAD"), "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_EQ(XmlEscaped("a\xC3"), "a\\xC3");
    EXPECT_EQ(XmlEscaped("\xC2\x85"), "\\xC2\\x85"); // a control character all the same
}

} // namespace
} // namespace kestrova
