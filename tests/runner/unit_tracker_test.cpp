// What a run tells the results store of a unit, in order, and the verdict it comes to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/unit_tracker.h"

namespace kestrova {
namespace {

// Writes down every call as one line.
class RecordingListener : public RunListener {
public:
    // The whole list is compared with the wanted one at the end, so an extra call, a lost one or a
    // swapped pair fails the test just as a wrong text does.
    std::vector<std::string> calls;
    void unitStarted(const UnitStart& start) override {
        calls.push_back("started " + std::to_string(start.unit) + " " + start.port + " " +
                        std::to_string(start.planned));
    }
    void identityCaptured(std::uint64_t unit, const Captured& value) override {
        calls.push_back("identity " + std::to_string(unit) + " " + value.name + "=" + value.value);
    }
    void stepFinished(std::uint64_t unit, const StepResult& result) override {
        calls.push_back("step " + std::to_string(unit) + " " + result.command);
    }
    // The error text is added only when there is one, so a pass or a plain failure ends right
    // after the identity.
    void unitEnded(const UnitEnd& end) override {
        calls.push_back("ended " + std::to_string(end.unit) + " " +
                        UnitVerdictWord(end.verdict) + " " + IdentityText(end.identity) +
                        (end.error.empty() ? "" : " -- " + end.error));
    }
};

// Leaves reason, expected and got as they are by default; a test that needs a reason sets it on
// the result afterwards.
StepResult step(const std::string& command, StepVerdict verdict, std::vector<Captured> captured) {
    StepResult result;
    result.command = command;
    result.verdict = verdict;
    result.captured = std::move(captured);
    return result;
}

TEST(UnitTracker, TellsTheStoreEachStepAndValueAsItComesAndTheVerdictOnce) {
    struct Case {
        const char* name;
        bool failStep;
        const char* interruption;
        const char* verdict;
    };
    const Case cases[] = {
        {"all passed", false, "", "pass"},
        {"a step failed", true, "", "fail"},
        // An interruption is an error even when every step so far passed, and wins over a
        // failed step: the unit was not tested to the end.
        {"port lost", false, "Port COM3 lost (device hung up)", "error"},
        {"stopped after a failure", true, "the station was stopped", "error"},
    };
    // A step that errored (nobody to answer an operator check) makes the unit an error too.
    {
        // With no listener at all, the verdict and the error are read from the tracker itself.
        UnitTracker tracker(UnitStart{}, nullptr);
        StepResult check = step("prompt: Beep?", StepVerdict::Error, {});
        check.reason = "no operator to answer";
        tracker.step(check);
        RunSummary summary;
        // The test fills in the counts by hand, while the error's text can come only from the
        // step's reason, as nothing interrupts this unit.
        summary.counts.errors = 1;
        EXPECT_EQ(tracker.ended(summary, std::chrono::system_clock::now()).verdict,
                  UnitVerdict::Error);
        EXPECT_EQ(tracker.end().error, "no operator to answer");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        UnitStart start;
        start.unit = 7;
        start.port = "COM3";
        UnitTracker tracker(start, &listener);
        const auto now = std::chrono::system_clock::now();
        tracker.started(3, now);
        // The one captured value is new to the tracker, so it comes back as one entry.
        EXPECT_EQ(tracker.step(step("44", StepVerdict::Pass, {{"firmware", "KT-PP 01.02"}})).size(),
                  1u);
        tracker.step(step("55", c.failStep ? StepVerdict::Fail : StepVerdict::Pass, {}));
        // Firmware comes a second time with another value, so it is told again; the final identity
        // keeps just the newer 01.03, still ahead of the serial.
        tracker.step(step("99", StepVerdict::Pass, {{"firmware", "KT-PP 01.03"}, {"serial", "S1"}}));
        if (std::string(c.interruption).size() > 0) {
            // The first reason stands: the wanted last line carries it and not the later one.
            tracker.interrupt(c.interruption);
            tracker.interrupt("a later reason");
        }
        RunSummary summary;
        // Kept in line with the three steps above: 3 passed, or 2 passed and 1 failed.
        summary.counts.passed = c.failStep ? 2 : 3;
        summary.counts.failed = c.failStep ? 1 : 0;
        const UnitEnd& end = tracker.ended(summary, now);
        tracker.ended(summary, now); // told once
        tracker.interrupt("too late");
        // This tells only an error from the rest; a pass and a failure are told apart by the
        // verdict word in the last wanted line.
        EXPECT_EQ(end.verdict == UnitVerdict::Error, std::string(c.verdict) == "error");
        const std::string tail = std::string(c.interruption).empty()
                                     ? ""
                                     : std::string(" -- ") + c.interruption;
        // Each step comes before the values it captured, and step 55, which captured none, has no
        // identity line after it.
        const std::vector<std::string> want{
            "started 7 COM3 3",
            "step 7 44",
            "identity 7 firmware=KT-PP 01.02",
            "step 7 55",
            "step 7 99",
            "identity 7 firmware=KT-PP 01.03",
            "identity 7 serial=S1",
            std::string("ended 7 ") + c.verdict + " firmware=KT-PP 01.03, serial=S1" + tail,
        };
        EXPECT_EQ(listener.calls, want);
    }
}

} // namespace
} // namespace kestrova
