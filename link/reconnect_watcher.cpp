/*
 * Polls on a timer while a port is lost and reopens it once the rules recognise its device. Each
 * open seen through the observer call refreshes the remembered port, a loss starts the timer, and
 * poll ends the watch on success or when watching is no longer wanted. The remembered port
 * outlives the close, because every later look is judged against it. The port and terminal are
 * held by reference and must outlive the watcher.
 */
#include "link/reconnect_watcher.h"

#include <QFileInfo>

#include "link/link_context.h"

namespace kestrova {

ReconnectWatcher::ReconnectWatcher(ReconnectEnvironment environment)
    : env_(std::move(environment)) {
    // Only the lookups left empty get a default; allowed and moved may stay empty and are tested
    // before each call.
    if (!env_.listPorts) {
        env_.listPorts = ListPresentPorts;
    }
    if (!env_.deviceStamp) {
        env_.deviceStamp = SystemDeviceStamp;
    }
    if (!env_.pathPresent) {
        env_.pathPresent = [](const std::string& path) {
            return QFileInfo::exists(QString::fromStdString(path));
        };
    }
    if (!env_.resolvePath) {
        env_.resolvePath = [](const std::string& path) {
            return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
        };
    }
    if (!env_.identify) {
        env_.identify = IdentifyDevice;
    }
    timer_.setInterval(kPollMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    // Registered last, when every lookup the observer calls rely on is in place.
    env_.port.addObserver(this);
}

ReconnectWatcher::~ReconnectWatcher() {
    timer_.stop();
    env_.port.removeObserver(this);
}

// Turning it off ends a running watch; turning it on again does not resume one, and the next loss
// or watchForArrival starts it.
void ReconnectWatcher::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled_) {
        stop();
    }
}

void ReconnectWatcher::stop() {
    timer_.stop();
}

bool ReconnectWatcher::watchForArrival() {
    const int number = env_.port.commPort();
    const std::string device = DeviceForPort(number, env_.map);
    if (!enabled_ || device.empty() || device == kSimulatorTarget) {
        return false;
    }
    // The empty list leaves the record without a serial number, so for an unrouted port too its
    // path can decide the arrival.
    remembered_ = WatchedPortFor(number, env_.map, {}, env_.resolvePath(device));
    if (!remembered_) {
        return false;
    }
    beginWatch(kPollMs);
    return true;
}

// Fresh pacing and an empty list keep entries from an earlier watch out of this one's choice. The
// first delay also becomes the timer's interval until poll sets it back.
void ReconnectWatcher::beginWatch(int firstLookMs) {
    looks_ = 0;
    listings_ = 0;
    pacing_ = ListPacing{};
    lastListed_.clear();
    timer_.start(firstLookMs);
}

void ReconnectWatcher::portOpenChanged(bool open) {
    // A close leaves the remembered port alone, since a loss needs it afterwards.
    if (!open) {
        return;
    }
    if (!reopening_) {
        stop(); // another opener chose a port
    }
    const int number = env_.port.commPort();
    const std::string device = DeviceForPort(number, env_.map);
    std::string resolved;
    std::vector<PresentPort> present;
    DeviceIdentity identity;
    if (!device.empty() && device != kSimulatorTarget) {
        // Listing the system's ports costs a little; an open is rare.
        resolved = env_.resolvePath(device);
        present = env_.listPorts();
        identity = env_.identify(device);
    }
    remembered_ = WatchedPortFor(number, env_.map, present, resolved);
    if (remembered_) {
        remembered_->identity = std::move(identity);
    }
}

void ReconnectWatcher::portLost(const std::string& line) {
    (void)line;
    // A number changed since the open means the record describes another port, so no watch starts.
    if (!enabled_ || !remembered_ || remembered_->number != env_.port.commPort()) {
        return;
    }
    // Lost 300 ms after a reopen with no byte read, the port waits 2000 ms for its first look; one
    // byte in between makes that 250 ms. Before the first reopen the clock is not valid and the
    // loss is never quick.
    const bool quick =
        sinceReopen_.isValid() && sinceReopen_.elapsed() < kQuickLossMs && !heardSinceReopen_;
    beginWatch(quick ? kSettleMs : kPollMs);
}

void ReconnectWatcher::bytesRead(std::string_view bytes) {
    (void)bytes;
    heardSinceReopen_ = true;
}

void ReconnectWatcher::poll() {
    // Ends the longer first delay after a quick loss, so later looks come at the normal pace.
    if (timer_.interval() != kPollMs) {
        timer_.setInterval(kPollMs);
    }
    if (!remembered_ || !enabled_ || (env_.allowed && !env_.allowed()) || env_.port.portOpen()) {
        stop();
        return;
    }
    ++looks_;
    // A copy, because a successful open can replace remembered_ through portOpenChanged while the
    // lost number is still needed below.
    const WatchedPort lost = *remembered_;
    // A path that leads to another device than the lost one counts as not there: it is
    // never opened, so nothing is read from it nor written to it.
    const bool pathPresent =
        env_.pathPresent(lost.path) && MayBeTheLostDevice(lost.identity, env_.identify(lost.path));
    // Pacing is asked only when the list matters, so other looks do not use up its count. A look
    // that skips the reading chooses from the last list.
    if (NeedsPortList(lost, pathPresent) && pacing_.listNow(env_.deviceStamp())) {
        lastListed_ = env_.listPorts();
        ++listings_;
    }
    const std::optional<Reopen> choice = ChooseReopen(lost, lastListed_, pathPresent, env_.map);
    if (!choice) {
        return;
    }
    const int before = env_.port.commPort();
    if (choice->number != before) {
        env_.port.setCommPort(static_cast<std::int16_t>(choice->number));
    }
    // Tells portOpenChanged that this open is the watcher's own, so it does not treat it as
    // another opener's choice.
    reopening_ = true;
    const bool opened = env_.port.setPortOpen(true);
    reopening_ = false;
    if (!opened) {
        // Present but not yet usable (permissions still being set, a lock): look again.
        if (choice->number != before) {
            // The old number goes back so that the port does not keep one that failed to open; the
            // timer still runs for the next look.
            env_.port.setCommPort(static_cast<std::int16_t>(before));
        }
        return;
    }
    stop();
    // Starts the measure portLost uses to tell a quick loss from an ordinary one.
    sinceReopen_.start();
    heardSinceReopen_ = false;
    env_.port.clearInBuffer();
    env_.port.setRThreshold(1);
    env_.terminal.append(kCrLf + PortBackLine(lost.number, *choice) + kCrLf);
    if (choice->number != lost.number && env_.moved) {
        env_.moved(lost.number, choice->number);
    }
}

} // namespace kestrova
