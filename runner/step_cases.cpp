#include "runner/step_cases.h"

#include "framing/display.h"
#include "record/device_record.h"

namespace kestrova {

namespace {

// The steps a run did not get to, as cases of its suite named on from `names`, each judged
// by NotRunVerdict; how many more there were than it lists, as a property.
void AppendStepsNotRun(const RunSummary& done, const std::vector<ScriptStep>& notRun,
                       JUnitCaseNames& names, const std::string& className, JUnitSuite& suite) {
    if (!done.stopped) {
        return;
    }
    for (std::size_t k = 0; k < notRun.size(); ++k) {
        JUnitCase c;
        c.name = names.next(notRun[k].name, notRun[k].text);
        c.className = className;
        c.message = "not run: " + PrintableForm(done.stopReason);
        c.verdict = NotRunVerdict(done, k);
        if (c.verdict == StepVerdict::Error) {
            c.text = c.message;
        }
        suite.cases.push_back(std::move(c));
    }
    std::uint64_t listed = notRun.size();
    if (notRun.empty() && StopIsAnError(done)) {
        suite.cases.push_back(JUnitRunStoppedCase(done, names, className));
        listed = 1; // in place of the first step not run, if there was one
    }
    const std::uint64_t ran = done.counts.run();
    // Past the cap, or past the operations the walk reads at most.
    if (done.planned > ran + listed) {
        suite.properties.emplace_back("not-run-and-not-listed",
                                      std::to_string(done.planned - ran - listed));
    }
}

} // namespace

void StepCases::takePendingTrace(const DeviceRecord* record) {
    if (record != nullptr && traceFor_ && *traceFor_ < cases_.size()) {
        cases_[*traceFor_].systemOut = record->stepTrace();
    }
    traceFor_.reset();
}

void StepCases::stepStarted(DeviceRecord* record) {
    takePendingTrace(record);
    if (record != nullptr) {
        record->stepStarted();
    }
}

void StepCases::add(const StepResult& result) {
    cases_.push_back(JUnitCaseFor(result, names_.next(result.name, result.command), className_));
    if (result.verdict != StepVerdict::Pass) {
        traceFor_ = cases_.size() - 1;
    }
}

void StepCases::finished(const DeviceRecord* record) {
    takePendingTrace(record);
}

void StepCases::appendTo(JUnitSuite& suite, const RunSummary& done,
                         const std::vector<ScriptStep>& notRun) const {
    suite.cases.insert(suite.cases.end(), cases_.begin(), cases_.end());
    JUnitCaseNames names = names_; // asked again, the steps not run keep their names
    AppendStepsNotRun(done, notRun, names, className_, suite);
}

} // namespace kestrova
