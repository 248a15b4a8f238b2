// The driver over a real serial component (the simulated PIN-pad in process, on the real
// event loop): it borrows the component's event and gives it back, reports each step and
// the end, and a stop ends the run at once.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "qt_test_support.h"
#include "runner/script_run.h"
#include "sim/sim_serial_component.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

using kestrova::testing::RunEventsUntil;
using kestrova::testing::TestApp;

Script scriptOf(const std::string& text) {
    ScriptParse parse = ParseScript(text, "driver.txt");
    EXPECT_TRUE(parse.errors.empty());
    return parse.script.value_or(Script{});
}

class ScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        sim.setCommHandler([this] { ++windowEvents; });
        sim.setRThreshold(1);
        ASSERT_TRUE(sim.setPortOpen(true));
    }

    SimSerialComponent sim;
    int windowEvents = 0;
};

TEST_F(ScriptRunTest, RunsEveryStepReportsProgressAndGivesTheEventBack) {
    ScriptRun run(sim, scriptOf(";@expect response <STX>44KT*\n44\n72\n53\n"),
                  RunOptions{2, false});
    QSignalSpy steps(&run, &ScriptRun::stepFinished);
    QSignalSpy progress(&run, &ScriptRun::progress);
    QSignalSpy finished(&run, &ScriptRun::finished);
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(RunEventsUntil([&] { return finished.count() == 1; }, 10000));

    ASSERT_EQ(steps.count(), 6);
    for (int k = 0; k < steps.count(); ++k) {
        const auto result = steps.at(k).at(0).value<StepResult>();
        EXPECT_EQ(result.verdict, StepVerdict::Pass) << k << " " << result.reason << " " << result.got;
        EXPECT_EQ(progress.at(k).at(0).toULongLong(), static_cast<quint64>(k + 1));
        EXPECT_EQ(progress.at(k).at(1).toULongLong(), 6u);
    }
    const auto summary = finished.at(0).at(0).value<RunSummary>();
    EXPECT_EQ(summary.counts.passed, 6u);
    EXPECT_FALSE(summary.stopped);
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(sim.model().receivedFrames().size(), 6u);
    EXPECT_EQ(sim.model().hostAcks(), 6);

    // The window's handler is back: the next answer reaches it, not the run.
    EXPECT_EQ(windowEvents, 0);
    sim.output(simtest::framed(simtest::kStx, "72"));
    EXPECT_TRUE(RunEventsUntil([&] { return windowEvents > 0; }, 2000));
}

TEST_F(ScriptRunTest, StopEndsTheRunAtOnceAndTheStepUnderWayIsAnError) {
    ScriptRun run(sim, scriptOf(";@expect silence\n;@timeout 60000\n44\n72\n"));
    sim.model().faults().silent = true;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QSignalSpy steps(&run, &ScriptRun::stepFinished);
    ASSERT_TRUE(run.start());
    RunEventsUntil([] { return false; }, 100);
    run.stop();
    ASSERT_EQ(finished.count(), 1); // before stop() returned
    ASSERT_EQ(steps.count(), 1);
    const auto result = steps.at(0).at(0).value<StepResult>();
    EXPECT_EQ(result.verdict, StepVerdict::Error);
    EXPECT_EQ(result.reason, "stopped: the run was stopped");
    EXPECT_TRUE(run.summary().stopped);
    EXPECT_EQ(sim.model().receivedFrames().size(), 1u);
    EXPECT_TRUE(sim.portOpen()); // the caller owns the port
}

TEST_F(ScriptRunTest, AClosedPortIsRefusedWithNothingSent) {
    ASSERT_TRUE(sim.setPortOpen(false));
    ScriptRun run(sim, scriptOf("44\n"));
    QSignalSpy finished(&run, &ScriptRun::finished);
    EXPECT_FALSE(run.start());
    EXPECT_EQ(run.error(), "port COM1 is not open");
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(sim.model().receivedFrames().empty());
}

TEST_F(ScriptRunTest, ALostPortEndsTheRun) {
    // The component reports the loss through its observers; the run ends with the line.
    class LosingSim : public SimSerialComponent {
    public:
        void lose() {
            setPortOpen(false);
            reportPortLost("Port COM1 lost (unplugged)");
        }
    };
    LosingSim losing;
    ASSERT_TRUE(losing.setPortOpen(true));
    losing.model().faults().silent = true;
    ScriptRun run(losing, scriptOf("44\n72\n"));
    QSignalSpy finished(&run, &ScriptRun::finished);
    ASSERT_TRUE(run.start());
    losing.lose();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(run.summary().stopReason, "Port COM1 lost (unplugged)");
    // Not the device's answer: the step under way is an error, never a failure.
    EXPECT_EQ(run.summary().counts, (StepCounts{0, 0, 1, 0}));
}

} // namespace
} // namespace kestrova
