/*
 * Drives ReconnectWatcher over a port and a system that exist only in memory. A test opens the
 * port through setPortOpen, which makes the watcher remember the device, then calls lose() to
 * start the watch and changes the rig's paths, list or stamp to play the device's return. The
 * environment's callbacks read those members at call time, so a change is seen at the next look.
 * Looks are made by calling poll() directly, which keeps the tests free of waiting; the last test
 * alone lets the real timer run.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/reconnect_watcher.h"
#include "link_fakes.h"
#include "qt_test_support.h"

namespace kestrova::testing {
namespace {

// A port whose device can be taken away and given back: it opens only while present.
class UnpluggablePort : public SerialComponent {
public:
    // Numbers that can be opened. This is separate from the rig's paths, so a test can have a path
    // that exists while the open still fails.
    std::set<int> present{41};
    int opens = 0;

    // Closes before reporting, so whoever handles the loss already finds the port closed. The
    // number stays in present: a test that wants the device to be really away has to clear that as
    // well.
    void lose() {
        open_ = false;
        reportPortLost("Port " + portName() + " lost (device removed)");
    }
    void setCommPort(std::int16_t number) override { number_ = number; }
    std::int16_t commPort() const override { return number_; }
    void setSettings(const std::string& settings) override { settings_ = settings; }
    std::string settings() const override { return settings_; }
    // A refused open leaves the state as it was, and closing succeeds even when the device is
    // gone.
    bool openPort(bool open) override {
        if (open && present.count(number_) == 0) {
            return false;
        }
        opens += open ? 1 : 0;
        open_ = open;
        return true;
    }
    bool portOpen() const override { return open_; }
    std::string lastError() const override { return {}; }
    bool cts() const override { return false; }
    bool dsr() const override { return false; }
    int inBufferCount() override { return 0; }
    void clearInBuffer() override {}
    std::string readBytes() override { return {}; }
    void writeBytes(const std::string&) override {}
    int outBufferCount() override { return 0; }
    void setRThreshold(int threshold) override { threshold_ = threshold; }
    int rThreshold() const override { return threshold_; }
    int commEvent() const override { return 0; }
    std::vector<std::string> portNames() override { return {}; }

private:
    std::int16_t number_ = 41;
    std::string settings_ = "9600,e,7,1";
    bool open_ = false;
    // Starts at 0 and changes only through setRThreshold, so the 1 a test reads after a reopen was
    // set on the way there and not left over.
    int threshold_ = 0;
};

// The watcher over a port and a made-up system: which paths exist, which ports it lists.
struct WatchRig {
    WatchRig() : watcher(environment()) {}

    // The callbacks hold this, so the rig has to stay where it was built for as long as a watcher
    // uses them.
    ReconnectEnvironment environment() {
        ReconnectEnvironment env{port, terminal, map};
        env.listPorts = [this] {
            // Counted here as well as in the watcher, so that a test can compare its figure with
            // the calls really made.
            ++listings;
            return listed;
        };
        env.pathPresent = [this](const std::string& path) { return paths.count(path) > 0; };
        env.deviceStamp = [this] { return stamp; };
        // Paths lead to themselves and identities stay unknown, so the rules about links and
        // recycled terminals raise no objection and the tests turn on paths, lists and stamps.
        env.resolvePath = [](const std::string& path) { return path; };
        env.identify = [](const std::string&) { return DeviceIdentity{}; };
        env.allowed = [this] { return allowed; };
        env.moved = [this](int from, int to) { moves.push_back({from, to}); };
        return env;
    }
    // A second watcher on the system's own numbering (no map), with a USB adapter open as
    // COM33 (/dev/ttyUSB0); the first one is switched off.
    ReconnectWatcher& watchAdapter() {
        // Both watchers are built over the same port; left enabled, the first could answer the
        // same loss.
        watcher.setEnabled(false);
        // The map and the list have to be set before the new environment is built and the port is
        // opened, because the open is when the number is resolved and the adapter's serial number
        // is remembered.
        map.clear();
        listed = {adapter};
        adapterWatcher = std::make_unique<ReconnectWatcher>(environment());
        port.setCommPort(33);
        // Both numbers would open, so which one is used after a return is the watcher's choice and
        // not forced by the port.
        port.present = {33, 34};
        EXPECT_TRUE(port.setPortOpen(true));
        return *adapterWatcher;
    }
    // Searches with the leading space and moves on by one character, so each announcement in the
    // pane counts once.
    int backLines() const {
        int count = 0;
        for (std::size_t at = terminal.text().find(" back"); at != std::string::npos;
             at = terminal.text().find(" back", at + 1)) {
            ++count;
        }
        return count;
    }

    UnpluggablePort port;
    StringTerminal terminal;
    PortMap map{{41, "/tmp/pinpad"}};
    std::set<std::string> paths{"/tmp/pinpad"};
    std::vector<PresentPort> listed;
    // As long as this text stays the same, the watcher is told that no device node came or went.
    std::string stamp = "nodes-1";
    int listings = 0;
    bool allowed = true;
    std::vector<std::pair<int, int>> moves;
    PresentPort adapter{"ttyUSB0", "/dev/ttyUSB0", "", "", "A1B2", {}, {}};
    // Declared after the members environment() uses, because members are built in this order. The
    // watchers are also destroyed before the port and terminal they refer to.
    ReconnectWatcher watcher;
    std::unique_ptr<ReconnectWatcher> adapterWatcher;
};

TEST(ReconnectWatcher, ARoutedPortComesBackWhenItsPathDoes) {
    WatchRig rig;
    ASSERT_TRUE(rig.port.setPortOpen(true));
    ASSERT_TRUE(rig.watcher.remembered());
    EXPECT_TRUE(rig.watcher.remembered()->routed);
    EXPECT_FALSE(rig.watcher.watching());

    rig.port.present.clear();
    rig.paths.clear();
    rig.port.lose();
    EXPECT_TRUE(rig.watcher.watching());
    rig.listings = 0; // the open listed the system's ports once, to remember the device
    for (int i = 0; i < 3; ++i) {
        rig.watcher.poll(); // still away: nothing happens
    }
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.listings, 0) << "a routed path is decided without the system's list";

    // Both are needed: the path makes the watcher try, and the number makes the attempt succeed.
    rig.port.present.insert(41);
    rig.paths.insert("/tmp/pinpad");
    rig.watcher.poll();
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_FALSE(rig.watcher.watching());
    // The test never sets the threshold, so this shows that the reopen restores receiving along
    // with the port.
    EXPECT_EQ(rig.port.rThreshold(), 1);
    EXPECT_EQ(rig.port.settings(), "9600,e,7,1");
    EXPECT_EQ(rig.terminal.text(), "\r\nPort COM41 back\r\n");
}

TEST(ReconnectWatcher, APathThatExistsButDoesNotOpenYetIsTriedAgain) {
    WatchRig rig;
    ASSERT_TRUE(rig.port.setPortOpen(true));
    rig.port.present.clear();
    rig.port.lose();
    rig.watcher.poll(); // the path is there, the open fails
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.watcher.watching());
    // A failed attempt writes nothing, otherwise a device slow to get ready would fill the pane
    // with one line per look.
    EXPECT_EQ(rig.terminal.text(), "");
    rig.port.present.insert(41);
    rig.watcher.poll();
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_EQ(rig.backLines(), 1);
}

TEST(ReconnectWatcher, AnAdapterBackUnderAnotherNameTakesItsNumber) {
    WatchRig rig;
    ReconnectWatcher& watcher = rig.watchAdapter();
    ASSERT_TRUE(watcher.remembered());
    EXPECT_EQ(watcher.remembered()->serialNumber, "A1B2");

    rig.port.lose();
    // Without this the list would still show A1B2 at ttyUSB0 and the first look would reopen
    // COM33.
    rig.listed.clear();
    watcher.poll();
    EXPECT_FALSE(rig.port.portOpen());
    // The name stays ttyUSB0; the new number 34 follows from the location.
    rig.adapter.location = "/dev/ttyUSB1";
    rig.listed = {rig.adapter};
    watcher.poll();
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_EQ(rig.port.commPort(), 34);
    EXPECT_EQ(rig.moves, (std::vector<std::pair<int, int>>{{33, 34}}));
    EXPECT_EQ(rig.terminal.text(), "\r\nPort COM34 back (was COM33, now /dev/ttyUSB1)\r\n");
    // What is remembered now is the port as it reopened.
    EXPECT_EQ(watcher.remembered()->number, 34);
}

TEST(ReconnectWatcher, AnAwayAdapterCostsAListingOnlyWhenTheDevicesChange) {
    WatchRig rig;
    ReconnectWatcher& watcher = rig.watchAdapter();
    rig.port.lose();
    rig.listed.clear();
    // Drops the listing made at the open, so that the count covers the watch alone.
    rig.listings = 0;
    for (int i = 0; i < 40; ++i) {
        watcher.poll();
    }
    EXPECT_EQ(watcher.listings(), ListPacing::kLooksAfterChange);
    EXPECT_EQ(rig.listings, ListPacing::kLooksAfterChange);
    // Changing the list is not enough: with the first stamp still in place the watcher would not
    // read it. The new stamp leads to one more listing, and that one finds the adapter.
    rig.listed = {rig.adapter};
    rig.stamp = "nodes-2"; // the adapter's node came
    watcher.poll();
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_EQ(watcher.listings(), ListPacing::kLooksAfterChange + 1);
}

TEST(ReconnectWatcher, TheWatchEndsWhenTheOperatorChoosesOrTheProgramCloses) {
    {
        // Another opener opens a port: that is the operator's choice, the device is not
        // waited for any more.
        WatchRig rig;
        ASSERT_TRUE(rig.port.setPortOpen(true));
        rig.port.lose();
        ASSERT_TRUE(rig.watcher.watching());
        // 41 can still be opened and its path exists, so a watch that had not ended would bring
        // COM41 back at the poll below.
        rig.port.setCommPort(42);
        rig.port.present.insert(42);
        ASSERT_TRUE(rig.port.setPortOpen(true));
        EXPECT_FALSE(rig.watcher.watching());
        rig.port.setPortOpen(false);
        rig.watcher.poll(); // a late tick changes nothing
        EXPECT_EQ(rig.port.commPort(), 42);
        EXPECT_FALSE(rig.port.portOpen());
        EXPECT_EQ(rig.backLines(), 0);
    }
    {
        // The Comms command stops it before its dialog comes up.
        WatchRig rig;
        ASSERT_TRUE(rig.port.setPortOpen(true));
        rig.port.lose();
        rig.watcher.stop();
        EXPECT_FALSE(rig.watcher.watching());
    }
    {
        // The program is closing.
        WatchRig rig;
        ASSERT_TRUE(rig.port.setPortOpen(true));
        rig.port.lose();
        // Path and device are both there, so this flag alone keeps the port closed. The look ends
        // the watch for good and does not merely skip a turn.
        rig.allowed = false;
        rig.watcher.poll();
        EXPECT_FALSE(rig.watcher.watching());
        EXPECT_FALSE(rig.port.portOpen());
    }
    {
        // Switched off in the settings file: a lost port stays closed.
        WatchRig rig;
        rig.watcher.setEnabled(false);
        ASSERT_TRUE(rig.port.setPortOpen(true));
        rig.port.lose();
        EXPECT_FALSE(rig.watcher.watching());
    }
    {
        // Nothing was ever opened (the program started with the device unplugged): a loss
        // of nothing starts nothing.
        WatchRig rig;
        // No open came before, so there is no remembered device to wait for.
        rig.port.lose();
        EXPECT_FALSE(rig.watcher.watching());
    }
}

TEST(ReconnectWatcher, ADeviceThatDropsAtOnceIsLookedForLessOften) {
    WatchRig rig;
    ASSERT_TRUE(rig.port.setPortOpen(true));
    rig.port.lose();
    // No byte was read before this loss either, but the port had been opened by the test and not
    // by the watcher, so the normal interval applies.
    EXPECT_EQ(rig.watcher.lookIntervalMs(), ReconnectWatcher::kPollMs);
    rig.watcher.poll();
    ASSERT_TRUE(rig.port.portOpen());
    rig.port.lose(); // gone again before a single byte came
    EXPECT_EQ(rig.watcher.lookIntervalMs(), ReconnectWatcher::kSettleMs);
    // A direct call looks at once, whatever the interval; the longer one concerns the timer.
    rig.watcher.poll();
    ASSERT_TRUE(rig.port.portOpen());
    EXPECT_EQ(rig.watcher.lookIntervalMs(), ReconnectWatcher::kPollMs);
    rig.watcher.bytesRead("\x06"); // a device that talked was no flicker
    rig.port.lose();
    EXPECT_EQ(rig.watcher.lookIntervalMs(), ReconnectWatcher::kPollMs);
}

TEST(ReconnectWatcher, TheTimerLooksAFewTimesASecondAndReopensWithinASecond) {
    // The application object has to exist before Qt timers can run.
    TestApp();
    WatchRig rig;
    ASSERT_TRUE(rig.port.setPortOpen(true));
    // The port itself would still open, so the missing path is what holds the watcher back until
    // it is put in again.
    rig.paths.clear();
    rig.port.lose();
    ASSERT_TRUE(RunEventsUntil([&] { return rig.watcher.looks() >= 3; }, 3000));
    rig.paths.insert("/tmp/pinpad");
    QElapsedTimer back;
    back.start();
    // The wait allows twice the permitted time, so a reopen that is merely slow shows up below
    // with its measured milliseconds and not as a timeout.
    ASSERT_TRUE(RunEventsUntil([&] { return rig.port.portOpen(); }, 2000));
    EXPECT_LT(back.elapsed(), 1000);
    EXPECT_EQ(rig.backLines(), 1);
}

} // namespace
} // namespace kestrova::testing
