/*
 * Tests the simulated serial port as its user sees it: bytes go out with output, answers become
 * readable at set times, and line or receive events reach a handler. Most tests use a fixture
 * whose clock is a plain number, so they advance time themselves and call pollEvents when events
 * should be delivered. Two tests run on the real clock instead, one sleeping and one running a Qt
 * event loop. The port must be open before anything is sent or announced.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim_serial_component.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

using namespace simtest;

// A component on a clock the test moves by hand; no event loop runs anywhere.
class SimComponent : public ::testing::Test {
protected:
    // The clock lambda reads the member now through this, so adding to now moves the port's time
    // at once. It captures only the pointer, which is why it may be built before now has its
    // value.
    SimComponent() : port({}, [this] { return now; }) {
        port.setCommHandler([this] {
            // The line states are read inside the handler, so each record shows what a caller
            // would see at that very moment.
            events.push_back({port.commEvent(), port.cts(), port.dsr()});
            if (onEvent) {
                onEvent();
            }
        });
    }

    struct Seen {
        int code;
        bool cts;
        bool dsr;
    };

    double now = 100.0;
    SimSerialComponent port;
    std::vector<Seen> events;
    // An optional hook that runs after the event is recorded, letting a test call back into the
    // port from within its handler.
    std::function<void()> onEvent;
};

TEST_F(SimComponent, DeviceBytesAppearAtTheirTimeWithoutAnyEventProcessing) {
    ASSERT_TRUE(port.setPortOpen(true));
    port.output(framed(kStx, "44"));

    now += 0.010; // the ACK (5 ms) is there, the response (30 ms) is not
    EXPECT_EQ(port.inBufferCount(), 1);
    now += 0.030;
    const std::string response = framed(kStx, "44KT-PP 01.02.03");
    // Both the ACK and the whole response are counted, since nothing has been read since the port
    // was opened.
    EXPECT_EQ(port.inBufferCount(), static_cast<int>(1 + response.size()));
    EXPECT_EQ(port.input(), kAck + response);
    EXPECT_EQ(port.inBufferCount(), 0);
    // No receive threshold was set and events were not polled, yet the bytes could be read:
    // reading does not depend on events.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(port.outBufferCount(), 0);
}

TEST_F(SimComponent, DefaultClockHoldsBytesWhileTheCallerSleeps) {
    SimSerialComponent realTime;
    ASSERT_TRUE(realTime.setPortOpen(true));
    realTime.output(framed(kStx, "44"));
    // The response is due after 30 ms, so 100 ms leaves a margin on a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(realTime.input(), kAck + framed(kStx, "44KT-PP 01.02.03"));
}

TEST(SimComponentRealTime, EventsArriveWhileTheEventLoopRuns) {
    int argc = 1;
    char name[] = "sim_tests";
    char* argv[] = {name, nullptr};
    // Qt's event loop needs an application object, so it is created before the port and outlives
    // it.
    QCoreApplication app(argc, argv);
    SimSerialComponent port;
    std::string received;
    port.setCommHandler([&] {
        if (port.commEvent() == kCommEvReceive) {
            received += port.input();
        }
    });
    ASSERT_TRUE(port.setPortOpen(true));
    port.setRThreshold(1);
    port.output(framed(kStx, "44"));
    const std::string expected = kAck + framed(kStx, "44KT-PP 01.02.03");
    QElapsedTimer limit; // guards against hanging only
    limit.start();
    // The answer may come in several pieces, so the loop runs until the full length has arrived or
    // five seconds have passed.
    while (received.size() < expected.size() && limit.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(received, expected);
}

TEST_F(SimComponent, ReceiveEventOncePerArrivalWhileThresholdIsOne) {
    ASSERT_TRUE(port.setPortOpen(true));
    port.output(framed(kStx, "44"));
    port.pollEvents();
    EXPECT_TRUE(events.empty()); // nothing due yet

    port.setRThreshold(1);
    now += 0.010;
    port.pollEvents();
    // The second poll finds no new bytes, so it must not announce the same unread ACK again.
    port.pollEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kCommEvReceive);

    now += 0.030; // the response arrives: a new event, though the ACK is still unread
    port.pollEvents();
    EXPECT_EQ(events.size(), 2u);

    port.setRThreshold(0);
    // With the threshold at 0 these bytes arrive silently, and the event count stays at two.
    port.output(framed(kStx, "72"));
    now += 1.0;
    port.pollEvents();
    EXPECT_EQ(events.size(), 2u);
    // Back on with bytes waiting: they are announced.
    port.setRThreshold(1);
    port.pollEvents();
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(SimComponent, DockChangeRaisesCtsThenDsrWithTheNewLineStates) {
    ASSERT_TRUE(port.setPortOpen(true));
    EXPECT_TRUE(port.cts());
    EXPECT_TRUE(port.dsr());

    port.setDocked(false);
    EXPECT_TRUE(events.empty()); // delivered only when events are processed
    port.pollEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, kCommEvCts);
    EXPECT_EQ(events[1].code, kCommEvDsr);
    EXPECT_FALSE(events[0].cts);
    EXPECT_FALSE(events[1].dsr);

    // The port is already undocked, so this adds nothing; otherwise the count below would exceed 2
    // + 2 = 4.
    port.setDocked(false); // no change, no event
    port.setDocked(true);
    port.pollEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[2].cts && events[3].dsr);
}

TEST_F(SimComponent, NestedEventKeepsTheOuterEventCode) {
    // The receive handler processes events inside its pass; a dock change delivered there
    // must not change the code the outer run reads afterwards.
    ASSERT_TRUE(port.setPortOpen(true));
    port.setRThreshold(1);
    port.output(framed(kStx, "72"));
    // After 10 ms only the ACK is due, so the poll below starts with one receive event.
    now += 0.010;
    int codeAfterNested = 0;
    onEvent = [&] {
        if (port.commEvent() != kCommEvReceive) {
            return;
        }
        onEvent = nullptr;
        port.setRThreshold(0);
        port.setDocked(false);
        port.pollEvents();
        codeAfterNested = port.commEvent();
        port.setRThreshold(1);
    };
    port.pollEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].code, kCommEvCts);
    EXPECT_EQ(events[2].code, kCommEvDsr);
    EXPECT_EQ(codeAfterNested, kCommEvReceive);
}

TEST_F(SimComponent, ClosedPortNeitherDeliversNorRaises) {
    port.setRThreshold(1);
    port.output(framed(kStx, "44"));
    // A full second would be enough for both ACK and response, had the closed port passed the
    // command on.
    now += 1.0;
    port.setDocked(false);
    port.pollEvents();
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(port.cts());
    EXPECT_TRUE(port.model().receivedFrames().empty());
}

TEST_F(SimComponent, ReopeningDiscardsWhatTheDeviceSentBefore) {
    ASSERT_TRUE(port.setPortOpen(true));
    port.output(framed(kStx, "44"));
    now += 0.010;
    ASSERT_TRUE(port.setPortOpen(false));
    ASSERT_TRUE(port.setPortOpen(true));
    // Moves past the time the old response was due, so both the unread ACK and the answer still on
    // its way must be gone.
    now += 1.0;
    EXPECT_EQ(port.inBufferCount(), 0);

    port.output(framed(kStx, "72"));
    now += 0.010;
    // Only the ACK has arrived at this point. Clearing drops it, but the response due later still
    // comes in, unlike after reopening.
    port.clearInBuffer();
    now += 1.0;
    EXPECT_EQ(port.input(), framed(kStx, "720"));
}

TEST_F(SimComponent, PortsPresentAndPortNumberRules) {
    port.setPortNumbers({3, 12});
    EXPECT_EQ(port.portNames(), (std::vector<std::string>{"COM3", "COM12"}));

    // Port 4 is not in the list given above, and the refusal appears when the port is opened.
    port.setCommPort(4);
    EXPECT_FALSE(port.setPortOpen(true));
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(port.lastError(), "No such port: COM4");
    EXPECT_EQ(port.lastErrorNumber(), ENOENT);

    port.setCommPort(12);
    EXPECT_TRUE(port.setPortOpen(true));
    EXPECT_EQ(port.portName(), "COM12");
    // A successful open also clears the error number left by the failed one.
    EXPECT_EQ(port.lastErrorNumber(), 0);
    port.setCommPort(3); // refused while open
    EXPECT_EQ(port.commPort(), 12);
    EXPECT_EQ(port.lastErrorNumber(), EBUSY);

    port.setSettings("19200,n,8,1");
    port.setOption(kPerWriteOption, kPerWriteOptionValue);
    EXPECT_EQ(port.settings(), "19200,n,8,1");
    EXPECT_EQ(port.options().at(kPerWriteOption), kPerWriteOptionValue);
}

} // namespace
} // namespace kestrova
