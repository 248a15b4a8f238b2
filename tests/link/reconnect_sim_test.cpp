// The simulated PIN-pad program on a pseudo-terminal, ended and started again on the same link
// path the way a USB device is unplugged and plugged in: the real serial component notices
// the loss, the watcher reopens the port, and the next exchange is clean.

#include <gtest/gtest.h>

#if !defined(_WIN32) && defined(KT_SIM_PROGRAM)

#include <QEventLoop>
#include <QTimer>

#include <functional>

#include <unistd.h>

#include "../support/sim_process.h"
#include "decode/decode_response.h"
#include "framing/display.h"
#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"
#include "link/receive_handler.h"
#include "link/reconnect_watcher.h"
#include "link/send_cycle.h"
#include "link_fakes.h"
#include "qt_test_support.h"
#include "tests/support/text_count.h"

namespace kestrova::testing {
namespace {

constexpr std::int16_t kLinkPort = 41;

// Runs the event loop, asleep in it between a few checks a second (no polling of our own to
// spoil a CPU figure), until `done` or `limitMs` passes; true when done.
bool idleUntil(const std::function<bool()>& done, int limitMs) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// The window's link without the window: the real port, the receive handler, the watcher.
struct SimLinkRig {
    SimLinkRig()
        : link_path(::testing::TempDir() + "kestrova-reconnect-" + std::to_string(::getpid())),
          sim(KT_SIM_PROGRAM, link_path), link{state,   port,   terminal, pump,
                                               prompts, window, nullptr},
          watcher(ReconnectEnvironment{port, terminal, PortMap{{kLinkPort, link_path}}}) {
        TestApp();
        port.setPortMap({{kLinkPort, link_path}});
        port.setCommPort(kLinkPort);
        AttachReceiveHandler(link);
        state.bAckRcvd = true; // as after the device test at the port's opening
    }

    // One 44 exchange; what it added to the pane.
    std::string exchange44() {
        const std::size_t before = terminal.text().size();
        SendUserCommand(link, 0, "44");
        const std::string frame = std::string("\x02") + "44KT-PP 01.02.03" + "\x03";
        const std::string decoded = DecodeResponse(FormatForDisplay(frame, 0));
        RunEventsUntil(
            [&] { return terminal.text().find(decoded + "\r\n", before) != std::string::npos; },
            5000);
        return terminal.text().substr(before);
    }

    static std::string cleanExchange44() {
        std::string frame = std::string("\x02") + "44KT-PP 01.02.03" + "\x03";
        unsigned char lrc = 0;
        for (std::size_t i = 1; i < frame.size(); ++i) {
            lrc ^= static_cast<unsigned char>(frame[i]);
        }
        const std::string decoded = DecodeResponse(FormatForDisplay(frame, 0));
        frame.push_back(static_cast<char>(lrc));
        return "\r\nSent  --> <STX>44<ETX><ETX> (ACK rcvd)\r\nRcvd <--  " +
               FormatForDisplay(frame, 0) + " (ACK sent)\r\n" + decoded + "\r\n";
    }

    std::string link_path;
    SimProcess sim;
    WindowState state;
    QtSerialComponent port;
    StringTerminal terminal;
    QtEventPump pump;
    RecordingPrompts prompts;
    RecordingWindow window;
    LinkContext link;
    ReconnectWatcher watcher;
};

TEST(ReconnectOnSimulatedDevice, TwentyUnplugsTwentyReturnsEachFollowedByACleanExchange) {
    SimLinkRig rig;
    ASSERT_TRUE(rig.sim.start());
    ASSERT_TRUE(rig.port.setPortOpen(true)) << rig.port.lastError();
    rig.port.setRThreshold(1);
    ASSERT_EQ(rig.exchange44(), SimLinkRig::cleanExchange44());

    constexpr int kRounds = 20;
    for (int round = 1; round <= kRounds; ++round) {
        rig.sim.stop();
        ASSERT_TRUE(RunEventsUntil(
            [&] {
                return CountOf(rig.terminal.text(), " lost (") == static_cast<std::size_t>(round);
            },
            5000))
            << "round " << round << ": loss not noticed\n"
            << rig.terminal.text();
        ASSERT_TRUE(rig.watcher.watching());
        ASSERT_TRUE(rig.sim.start());
        ASSERT_TRUE(RunEventsUntil([&] { return rig.port.portOpen(); }, 5000))
            << "round " << round << ": not back within 5 s";
        EXPECT_EQ(CountOf(rig.terminal.text(), "Port COM41 back"), static_cast<std::size_t>(round));
        EXPECT_EQ(rig.exchange44(), SimLinkRig::cleanExchange44()) << "round " << round;
    }
    EXPECT_EQ(CountOf(rig.terminal.text(), "Port COM41 back\r\n"),
              static_cast<std::size_t>(kRounds));
    EXPECT_EQ(CountOf(rig.terminal.text(), "FAILED"), 0u);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(ReconnectOnSimulatedDevice, ADeviceThatNeverReturnsCostsNoProcessorTime) {
    SimLinkRig rig;
    ASSERT_TRUE(rig.sim.start());
    ASSERT_TRUE(rig.port.setPortOpen(true)) << rig.port.lastError();
    rig.port.setRThreshold(1);
    rig.sim.stop();
    ASSERT_TRUE(RunEventsUntil([&] { return rig.watcher.watching(); }, 5000));
    // Past the loss's own work.
    ASSERT_TRUE(idleUntil([&] { return rig.watcher.looks() >= 1; }, 10000));

    const int looksBefore = rig.watcher.looks();
    const double cpuBefore = ProcessCpuSeconds();
    // Twelve looks at one path, three seconds on an idle machine; a busy loop would use the
    // whole time.
    EXPECT_TRUE(idleUntil([&] { return rig.watcher.looks() >= looksBefore + 12; }, 30000))
        << "the watch stopped looking";
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.15) << "processor seconds for twelve looks";
    EXPECT_TRUE(rig.watcher.watching());
    EXPECT_FALSE(rig.port.portOpen());
}

} // namespace
} // namespace kestrova::testing

#endif
