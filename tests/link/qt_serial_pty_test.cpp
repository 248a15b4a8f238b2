#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"
#include "link/send_cycle.h"
#include "link_fakes.h"
#include "qt_test_support.h"

namespace kestrova::testing {
namespace {

constexpr std::int16_t kPtyPort = 240;

// The far end of a pseudo-terminal plays the device.
class PtyDevice {
public:
    PtyDevice() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            const char* name = ::ptsname(master_);
            slavePath_ = name != nullptr ? name : "";
        }
    }
    ~PtyDevice() { hangUp(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& slavePath() const { return slavePath_; }

    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the host wrote, waiting up to limitMs for `count` bytes.
    std::string receive(std::size_t count, int limitMs = 2000) {
        std::string got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < count && clock.elapsed() < limitMs) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
            QCoreApplication::processEvents();
        }
        return got;
    }
    // Writes as much of `bytes` as the terminal takes now; returns how much it took.
    std::size_t offer(const std::string& bytes) {
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        ::fcntl(master_, F_SETFL, flags);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    void hangUp() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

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
    QThread::msleep(100); // no events processed: Qt's buffer has not been filled
    EXPECT_EQ(port.inBufferCount(), 256);
    EXPECT_EQ(port.input(), all);
    EXPECT_EQ(port.inBufferCount(), 0);

    device.send("stale");
    QThread::msleep(50);
    port.clearInBuffer();
    EXPECT_EQ(port.inBufferCount(), 0);
}

TEST_F(QtSerialOnPty, ReceiveEventComesFromTheEventLoopOnlyWhileTheThresholdIsOne) {
    ASSERT_TRUE(port.setPortOpen(true));
    std::vector<int> codes;
    port.setCommHandler([&] { codes.push_back(port.commEvent()); });
    port.setRThreshold(0);
    device.send("A");
    RunEventsUntil([] { return false; }, 300);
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
