#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/link_seams.h"
#include "link/reconnect_rules.h"
#include "link/serial_component.h"

// Watches for a lost port's device to come back and reopens it with the same line
// settings. The decisions are the plain rules of reconnect_rules.h; this only looks every
// few hundred milliseconds while a port is lost, and does nothing at all otherwise.
namespace kestrova {

struct ReconnectEnvironment {
    SerialComponent& port;
    TerminalSink& terminal;
    PortMap map = {};
    // The system's serial devices (default: Qt's port info).
    std::function<std::vector<PresentPort>()> listPorts = {};
    // When the system's device nodes last changed (default: SystemDeviceStamp).
    std::function<std::string()> deviceStamp = {};
    // Whether a device path exists now (default: the file system).
    std::function<bool(const std::string&)> pathPresent = {};
    // The path a link leads to (default: the file system's canonical path).
    std::function<std::string(const std::string&)> resolvePath = {};
    // Which device a path leads to (default: IdentifyDevice).
    std::function<DeviceIdentity(const std::string&)> identify = {};
    // Asked before every look; false ends the watch (the program is closing).
    std::function<bool()> allowed = {};
    // The port came back under another number (from, to); the port has the new one already.
    std::function<void(int, int)> moved = {};
};

class ReconnectWatcher : public SerialObserver {
public:
    static constexpr int kPollMs = 250;
    // A port lost again this soon after it was reopened, with not a byte heard from it in
    // between, waits this long before the next look, so a device that drops at once cannot
    // fill the pane with lost/back lines.
    static constexpr int kQuickLossMs = 2000;
    static constexpr int kSettleMs = 2000;

    explicit ReconnectWatcher(ReconnectEnvironment environment);
    ~ReconnectWatcher() override;
    ReconnectWatcher(const ReconnectWatcher&) = delete;
    ReconnectWatcher& operator=(const ReconnectWatcher&) = delete;

    // Off: a lost port stays closed, as without the watcher.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    // The operator is choosing a port: the watch ends.
    void stop();
    // Looks for the device of the port's number to appear, as for one that was lost: for a
    // port that could not be opened yet (a station waiting for its first unit). False when
    // the number leads to nothing that can come and go (the simulated PIN-pad).
    bool watchForArrival();
    bool watching() const { return timer_.isActive(); }
    // What is remembered of the port opened last.
    const std::optional<WatchedPort>& remembered() const { return remembered_; }
    // How long until the next look while watching.
    int lookIntervalMs() const { return timer_.interval(); }
    // Looks taken during the current or last watch, and how many read the port list.
    int looks() const { return looks_; }
    int listings() const { return listings_; }

    // One look: the timer's tick.
    void poll();

    void portOpenChanged(bool open) override;
    void portLost(const std::string& line) override;
    void bytesRead(std::string_view bytes) override;

private:
    void beginWatch(int firstLookMs);

    ReconnectEnvironment env_;
    QTimer timer_;
    QElapsedTimer sinceReopen_;
    std::optional<WatchedPort> remembered_;
    ListPacing pacing_;
    std::vector<PresentPort> lastListed_;
    bool enabled_ = true;
    bool reopening_ = false;
    bool heardSinceReopen_ = false;
    int looks_ = 0;
    int listings_ = 0;
};

} // namespace kestrova
