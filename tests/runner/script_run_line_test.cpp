// The driver against a line that misbehaves: a device that stops taking bytes, and a device
// that restarts under ";@wait-port" and answers the first command after its return at once,
// and a station's unit on such a device.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "framing/control_chars.h"
#include "link/reconnect_watcher.h"
#include "link_fakes.h"
#include "qt_test_support.h"
#include "runner/device_run.h"
#include "runner/script_run.h"

namespace kestrova {
namespace {

using kestrova::testing::RunEventsUntil;
using kestrova::testing::TestApp;

constexpr std::int16_t kPort = 41;
constexpr const char* kDevicePath = "/kt-test/pinpad";

// A device with no line delay: every frame it takes is ACKed in the same call, before the
// caller gets control back. It can stop taking bytes (they stay queued on our side) and
// restart on a command (the port is lost; it can be opened again at once).
class InstantLineDevice : public SerialComponent {
public:
    bool takesBytes = true;
    std::string restartOn; // a frame holding this restarts the device after its ACK

    void setCommPort(std::int16_t number) override { number_ = number; }
    std::int16_t commPort() const override { return number_; }
    void setSettings(const std::string& settings) override { settings_ = settings; }
    std::string settings() const override { return settings_; }
    bool openPort(bool open) override {
        open_ = open;
        rx_.clear(); // an open starts with nothing waiting, as a real port does
        return true;
    }
    bool portOpen() const override { return open_; }
    std::string lastError() const override { return {}; }
    bool cts() const override { return true; }
    bool dsr() const override { return true; }
    int inBufferCount() override { return static_cast<int>(rx_.size()); }
    void clearInBuffer() override { rx_.clear(); }
    std::string readBytes() override {
        std::string bytes;
        bytes.swap(rx_);
        return bytes;
    }
    void writeBytes(const std::string& bytes) override {
        if (!open_) {
            return;
        }
        if (!takesBytes) {
            queued_ += bytes;
            return;
        }
        if (bytes.find(STX) == std::string::npos) {
            return; // our ACKs
        }
        rx_ += ACK;
        if (!restartOn.empty() && bytes.find(restartOn) != std::string::npos) {
            QTimer::singleShot(20, [this] {
                open_ = false;
                reportPortLost("Port " + portName() + " lost (device restarting)");
            });
        }
        if (threshold_ == 1) {
            QTimer::singleShot(0, [this] {
                if (open_ && !rx_.empty()) {
                    raiseCommEvent();
                }
            });
        }
    }
    int outBufferCount() override { return static_cast<int>(queued_.size()); }
    void setRThreshold(int threshold) override { threshold_ = threshold; }
    int rThreshold() const override { return threshold_; }
    int commEvent() const override { return kCommEvReceive; }
    std::vector<std::string> portNames() override { return {}; }

private:
    std::int16_t number_ = kPort;
    std::string settings_ = "9600,n,8,1";
    std::string rx_;
    std::string queued_;
    bool open_ = false;
    int threshold_ = 0;
};

Script scriptOf(const std::string& text) {
    ScriptParse parse = ParseScript(text, "line.txt");
    EXPECT_TRUE(parse.errors.empty());
    return parse.script.value_or(Script{});
}

// The device's path is always there and always the same device: one look reopens it.
ReconnectEnvironment backAtOnce(SerialComponent& device, TerminalSink& terminal) {
    ReconnectEnvironment environment{device, terminal, {{kPort, kDevicePath}}};
    environment.listPorts = [] { return std::vector<PresentPort>{}; };
    environment.deviceStamp = [] { return std::string(); };
    environment.pathPresent = [](const std::string&) { return true; };
    environment.resolvePath = [](const std::string& path) { return path; };
    environment.identify = [](const std::string&) { return DeviceIdentity{}; };
    return environment;
}

std::vector<StepResult> resultsOf(const QSignalSpy& steps) {
    std::vector<StepResult> results;
    for (const QList<QVariant>& step : steps) {
        results.push_back(step.at(0).value<StepResult>());
    }
    return results;
}

// A full output buffer is the device not reading, not the port gone: each step whose command
// never leaves fails with that reason when its time is up, and the run goes on on the open
// port.
TEST(ScriptRunLine, ADeviceThatTakesNoBytesFailsEachStepAndThePortStaysOpen) {
    TestApp();
    InstantLineDevice device;
    device.takesBytes = false;
    ASSERT_TRUE(device.setPortOpen(true));
    ScriptRun run(device, scriptOf(";@timeout 200\n44\n;@expect silence\n72\n"));
    QSignalSpy steps(&run, &ScriptRun::stepFinished);
    QSignalSpy finished(&run, &ScriptRun::finished);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(RunEventsUntil([&] { return finished.count() == 1; }, 10000));
    const std::vector<StepResult> results = resultsOf(steps);
    ASSERT_EQ(results.size(), 2u);
    for (const StepResult& result : results) {
        EXPECT_EQ(result.verdict, StepVerdict::Fail) << result.command;
        EXPECT_EQ(result.reason, "the device is not taking bytes") << result.command;
    }
    EXPECT_FALSE(run.summary().stopped);
    EXPECT_TRUE(device.portOpen());
}

// The device answers the first command after its return in the same event-loop pass as the
// reopen: the deterministic form of a device that answers quickly on a busy machine. An
// answer in the buffer must never be emptied by the reopening's discard of stale bytes,
// whichever observer of the open hears of it first.
TEST(ScriptRunLine, TheAnswerRightAfterAWaitPortReturnIsKept) {
    TestApp();
    InstantLineDevice device;
    device.restartOn = "99";
    testing::StringTerminal terminal;
    ReconnectWatcher watcher(backAtOnce(device, terminal));
    ASSERT_TRUE(device.setPortOpen(true));

    ScriptRun run(device, scriptOf(";@timeout 500\n;@quiet 50\n44\n;@wait-port 10\n99\n44\n72\n"));
    QSignalSpy steps(&run, &ScriptRun::stepFinished);
    QSignalSpy finished(&run, &ScriptRun::finished);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(RunEventsUntil([&] { return run.waitingForPort(); }, 10000));
    watcher.poll(); // the device is back: one look reopens it, no need to wait for the timer
    ASSERT_TRUE(device.portOpen());
    ASSERT_TRUE(RunEventsUntil([&] { return finished.count() == 1; }, 10000));
    const std::vector<StepResult> results = resultsOf(steps);
    ASSERT_EQ(results.size(), 4u);
    for (const StepResult& result : results) {
        EXPECT_EQ(result.verdict, StepVerdict::Pass) << result.command << ": " << result.reason;
    }
}

// A station lends its open port to each unit's run and keeps watching it. A restart the
// script waits for is part of the test, not an end to it; one it does not wait for ends the
// unit as an error naming the port as the station was given it.
TEST(ScriptRunLine, AStationsUnitRidesOutARestartItWaitsForAndNoOther) {
    struct Case {
        const char* script;
        UnitVerdict verdict;
        const char* error;
    };
    const Case cases[] = {
        {";@timeout 500\n;@quiet 50\n44\n;@wait-port 10\n99\n44\n72\n", UnitVerdict::Pass, ""},
        {";@timeout 500\n;@quiet 50\n44\n99\n;@pause 2000\n44\n72\n", UnitVerdict::Error,
         "./bay1 lost"},
    };
    TestApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        InstantLineDevice device;
        device.restartOn = "99";
        testing::StringTerminal terminal;
        ReconnectWatcher watcher(backAtOnce(device, terminal));
        ASSERT_TRUE(device.setPortOpen(true));

        DeviceRunSettings settings;
        settings.port = "./bay1";
        settings.keepReport = true;
        DeviceRun run(LentPort{device, kDevicePath}, scriptOf(c.script), std::move(settings));
        UnitStart start;
        start.unit = 7;
        run.setUnit(start, nullptr);
        QSignalSpy finished(&run, &DeviceRun::finished);
        std::string error;
        ASSERT_TRUE(run.start(error)) << error;
        ASSERT_TRUE(RunEventsUntil(
            [&] {
                if (!device.portOpen()) {
                    watcher.poll(); // the device is back at once: one look reopens it
                }
                return finished.count() == 1;
            },
            10000));
        const UnitEnd& end = run.unit().end();
        EXPECT_EQ(end.verdict, c.verdict) << end.error;
        EXPECT_NE(end.error.find(c.error), std::string::npos) << end.error;
        const JUnitSuite suite = run.reportSuite("./bay1 unit 7", true);
        EXPECT_EQ(suite.name, "./bay1 unit 7");
        const auto unit = std::find(suite.properties.begin(), suite.properties.end(),
                                    std::pair<std::string, std::string>("unit", "7"));
        EXPECT_NE(unit, suite.properties.end());
        if (c.verdict == UnitVerdict::Pass) {
            // The station keeps the port open for the next unit.
            run.close();
            EXPECT_TRUE(device.portOpen());
        }
    }
}

} // namespace
} // namespace kestrova
