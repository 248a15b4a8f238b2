#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <unistd.h>

#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"
#include "link/send_cycle.h"
#include "link_fakes.h"
#include "pty_device.h"
#include "qt_test_support.h"

namespace kestrova::testing {
namespace {

constexpr std::int16_t kPtyPort = 240;

// Waits for `done` without letting events run (a deadline against hanging only); a busy
// machine may take its time to pass bytes through a pseudo-terminal.
bool waitWithoutEvents(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

class QtSerialOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(device.ok());
        port.setPortMap({{kPtyPort, device.slavePath()}});
        port.setCommPort(kPtyPort);
    }
    void TearDown() override { port.setPortOpen(false); }

    PtyDevice device;
    QtSerialComponent port;
};

TEST_F(QtSerialOnPty, OpensAlthoughTheTerminalRefusesSevenBitsEvenParity) {
    port.setSettings("9600,e,7,1");
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.lastError(), "");
    EXPECT_EQ(port.devicePath(), device.slavePath());
    // No modem lines on a pseudo-terminal: it reads as docked (both lines on), no fault.
    EXPECT_TRUE(port.cts());
    EXPECT_TRUE(port.dsr());
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.settings(), "9600,e,7,1");
}

// A receive pass sleeps without events between its reads: bytes carry the time they reached
// the program (the ready-read, or the watch while the thread sleeps), not the time the pass
// came round to read them.
TEST_F(QtSerialOnPty, BytesCarryTheTimeTheyCameNotTheTimeTheyWereRead) {
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    bool told = false;
    port.setCommHandler([&] { told = true; });
    port.setRThreshold(1);
    device.send(std::string(1, '\x06'));
    ASSERT_TRUE(RunEventsUntil([&] { return told; }, 5000)); // the ready-read has been
    device.send("AB"); // comes while the thread sleeps, as in a pass
    QThread::msleep(300);
    const std::string bytes = port.input();
    ASSERT_EQ(bytes, "\x06" "AB");
    const std::vector<ByteArrival>& runs = port.lastInputArrivals();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].bytes, 1u);
    EXPECT_GE(runs[0].secondsBefore, 0.29);
    EXPECT_EQ(runs[1].bytes, 2u);
#if defined(__linux__)
    // The watch saw them come long before the read (it only has to be woken once in the
    // 300 ms the thread sleeps).
    EXPECT_GE(runs[1].secondsBefore, 0.1);
#endif
    EXPECT_LE(runs[1].secondsBefore, runs[0].secondsBefore);
}

TEST_F(QtSerialOnPty, RefusedOpensSayWhy) {
    struct Case {
        const char* settings;
        PortMap map;
        std::int16_t number;
        const char* mentions;
    };
    const Case cases[] = {
        {"9600,x,7,1", {}, kPtyPort, "parity"},
        {"garbage", {}, kPtyPort, "baud"},
        {"9600,e,7,1", {{kPtyPort, "/dev/kestrova-no-such-device"}}, kPtyPort, "COM240"},
        {"9600,e,7,1", {{kPtyPort, "simulator"}}, kPtyPort, "simulator"},
        {"9600,e,7,1", {}, 0, "COM0"},
    };
    for (const Case& c : cases) {
        QtSerialComponent refused;
        refused.setPortMap(c.map.empty() ? port.portMap() : c.map);
        refused.setCommPort(c.number);
        refused.setSettings(c.settings);
        EXPECT_FALSE(refused.setPortOpen(true)) << c.settings;
        EXPECT_FALSE(refused.portOpen());
        EXPECT_NE(refused.lastError().find(c.mentions), std::string::npos) << refused.lastError();
        // A refused port is a closed port: nothing is written, nothing is waiting.
        refused.output("x");
        EXPECT_EQ(refused.inBufferCount(), 0);
        EXPECT_EQ(refused.input(), "");
    }
}

TEST_F(QtSerialOnPty, ReceiveCountSeesBytesTheSystemHoldsAndEveryByteValueSurvives) {
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    device.send(all);
    // No events processed: Qt's buffer has not been filled, the count is the system's.
    EXPECT_TRUE(waitWithoutEvents([&] { return port.inBufferCount() >= 256; }, 10000));
    EXPECT_EQ(port.inBufferCount(), 256);
    EXPECT_EQ(port.input(), all);
    EXPECT_EQ(port.inBufferCount(), 0);

    device.send("stale");
    ASSERT_TRUE(waitWithoutEvents([&] { return port.inBufferCount() == 5; }, 10000));
    port.clearInBuffer();
    EXPECT_EQ(port.inBufferCount(), 0);
}

TEST_F(QtSerialOnPty, ReceiveEventComesFromTheEventLoopOnlyWhileTheThresholdIsOne) {
    ASSERT_TRUE(port.setPortOpen(true));
    std::vector<int> codes;
    port.setCommHandler([&] { codes.push_back(port.commEvent()); });
    port.setRThreshold(0);
    device.send("A");
    ASSERT_TRUE(RunEventsUntil([&] { return port.inBufferCount() == 1; }, 10000));
    RunEventsUntil([] { return false; }, 300); // room for a wrong event to show itself
    EXPECT_TRUE(codes.empty());
    // Bytes that came while events were off are announced once they are back on.
    port.setRThreshold(1);
    EXPECT_TRUE(codes.empty()); // not from inside the setter
    ASSERT_TRUE(RunEventsUntil([&] { return !codes.empty(); }, 2000));
    EXPECT_EQ(codes.front(), kCommEvReceive);
}

TEST_F(QtSerialOnPty, AFullReceiveBufferRaisesTheOverflowEventOnce) {
    ASSERT_TRUE(port.setPortOpen(true));
    std::vector<int> codes;
    port.setCommHandler([&] { codes.push_back(port.commEvent()); });
    port.setRThreshold(0); // nobody reads: the buffer fills
    const std::string chunk(4096, 'x');
    std::size_t offered = 0;
    RunEventsUntil(
        [&] {
            offered += device.offer(chunk);
            return offered > QtSerialComponent::kReadBufferLimit + 2 * chunk.size() &&
                   !codes.empty();
        },
        5000);
    RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(codes, std::vector<int>{kCommErRxOver});
    EXPECT_GE(port.inBufferCount(), QtSerialComponent::kReadBufferLimit);
    const std::string got = port.input();
    EXPECT_GE(got.size(), static_cast<std::size_t>(QtSerialComponent::kReadBufferLimit));
    EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
}

TEST_F(QtSerialOnPty, ACommandLeavesAsItsExactFrame) {
    ASSERT_TRUE(port.setPortOpen(true));
    WindowState state;
    state.bAckRcvd = true;
    StringTerminal terminal;
    QtEventPump pump;
    RecordingPrompts prompts;
    RecordingWindow window;
    LinkContext link{state, port, terminal, pump, prompts, window, nullptr};
    SendUserCommand(link, 0, "44");
    EXPECT_EQ(device.receive(5), std::string("\x02\x34\x34\x03\x03", 5));
    EXPECT_EQ(port.outBufferCount(), 0);
}

TEST_F(QtSerialOnPty, HangUpClosesThePortReportsOnceAndDoesNotSpin) {
    ASSERT_TRUE(port.setPortOpen(true));
    std::vector<std::string> reports;
    port.setPortLostHandler([&](const std::string& line) { reports.push_back(line); });
    port.setRThreshold(1);
    device.hangUp();
    ASSERT_TRUE(RunEventsUntil([&] { return !reports.empty(); }, 3000));
    const double cpuBefore = ProcessCpuSeconds();
    RunEventsUntil([] { return false; }, 1000);
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.5) << "busy loop after the hang-up";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("COM240"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[0].find('\n'), std::string::npos);
    EXPECT_FALSE(port.portOpen());
    port.output("after"); // a closed port takes sends silently
    EXPECT_EQ(port.inBufferCount(), 0);
}

// A device that stops reading fills the line's buffer; the system then answers writes with
// "try again". That is a device not taking bytes yet, not a device gone: the port stays open,
// the bytes wait in order and go out once the device reads again.
TEST_F(QtSerialOnPty, ADeviceThatStopsReadingKeepsThePortAndTheBytesWait) {
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    std::vector<std::string> reports;
    port.setPortLostHandler([&](const std::string& line) { reports.push_back(line); });
    std::string sent;
    // Far more than any pseudo-terminal holds; stops as soon as the line is full.
    for (int k = 0; k < 1024 && port.outBufferCount() == 0 && reports.empty(); ++k) {
        std::string chunk(1024, static_cast<char>('a' + k % 26));
        port.output(chunk);
        sent += chunk;
        RunEventsUntil([] { return false; }, 1);
    }
    ASSERT_TRUE(reports.empty()) << reports.front() << " after " << sent.size() << " bytes";
    ASSERT_GT(port.outBufferCount(), 0) << "the line never filled: " << sent.size() << " bytes";
    RunEventsUntil([&] { return !reports.empty(); }, 500); // room for a wrong loss to show
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_TRUE(port.portOpen());
    port.output("end");
    sent += "end";
    EXPECT_EQ(device.receive(sent.size(), 20000), sent);
    EXPECT_TRUE(RunEventsUntil([&] { return port.outBufferCount() == 0; }, 5000));
    EXPECT_TRUE(port.portOpen());
}

// A device held open is refused to a second opener by whatever path it asks, not shared:
// the lock file alone is named after the path, and root passes the exclusive-use flag.
TEST_F(QtSerialOnPty, ADeviceHeldOpenIsRefusedByAnyPath) {
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    const std::string link = UniqueLinkPath("held");
    ASSERT_EQ(::symlink(device.slavePath().c_str(), link.c_str()), 0);
    for (const std::string& path : {link, device.slavePath()}) {
        QtSerialComponent second;
        second.setPortMap({{kPtyPort, path}});
        second.setCommPort(kPtyPort);
        EXPECT_FALSE(second.setPortOpen(true)) << path;
        EXPECT_EQ(second.lastError(), "COM240 (" + path + "): in use by another program");
    }
    port.setPortOpen(false);
    QtSerialComponent second;
    second.setPortMap({{kPtyPort, link}});
    second.setCommPort(kPtyPort);
    EXPECT_TRUE(second.setPortOpen(true)) << second.lastError();
    second.setPortOpen(false);
    ::unlink(link.c_str());
}

TEST_F(QtSerialOnPty, PortNamesListMappedDevicesThatExist) {
    port.setPortMap({{kPtyPort, device.slavePath()},
                     {241, "/dev/kestrova-no-such-device"},
                     {242, "simulator"}});
    const std::vector<std::string> names = port.portNames();
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has("COM240"));
    EXPECT_FALSE(has("COM241"));
    EXPECT_TRUE(has("COM242"));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return std::stoi(a.substr(3)) < std::stoi(b.substr(3));
    }));
}

} // namespace
} // namespace kestrova::testing
#endif
