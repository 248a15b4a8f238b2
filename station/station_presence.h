#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "store/presence_rows.h"
#include "store/store_target.h"

// A station's presence in the results store: who it is and what each fixture does, said on
// every change and as a heartbeat while nothing changes, so a page of the whole line can tell a
// busy station from a silent one. It listens to the station's signals only; the words go to the
// store through a writer of their own (store/presence_writer.h) and are never spooled.
namespace kestrova {

class PresenceWriter;
class StationCore;

// How often a station says it is there when nothing changes.
inline constexpr std::chrono::seconds kPresenceHeartbeat{2};

class StationPresenceKeeper : public QObject {
    Q_OBJECT

public:
    // A child of `station`: it lives and ends with it, and its last word says the fixtures
    // stopped. `who`: the station's name, host, version, script and operator; `unitKey`: the
    // capture that names a unit.
    StationPresenceKeeper(StationCore& station, StationPresence who, std::string unitKey,
                          StoreTarget target);
    ~StationPresenceKeeper() override;

    // What is said now (for tests).
    const StationPresence& presence() const { return presence_; }

private:
    // The station's ports not yet among the fixtures, waiting from now.
    void addPorts();
    FixturePresence* fixture(int port);
    void changed();
    void say();

    StationCore& station_;
    StationPresence presence_;
    std::string unitKey_;
    std::unique_ptr<PresenceWriter> writer_;
    QTimer heartbeat_;
    bool due_ = false;
};

} // namespace kestrova
