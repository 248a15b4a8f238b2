/*
 * Keeps one row per station port and posts them all together through the writer. The signal
 * handlers edit a row and call changed(), which queues a single post for a later turn of the event
 * loop, while the timer and the destructor call say() directly. Rows are reached through
 * fixture(), which first adds rows for ports that have appeared, so a port's number is also its
 * index in the list.
 */
#include "station/station_presence.h"

#include "runner/asked_value.h"
#include "station/station_core.h"
#include "station/unit_reason.h"
#include "store/presence_writer.h"
#include "store/run_values.h"
#include "verdict/unit_verdict.h"

namespace kestrova {

StationPresenceKeeper::StationPresenceKeeper(StationCore& station, StationPresence who,
                                             std::string unitKey, StoreTarget target)
    : QObject(&station), station_(station), presence_(std::move(who)),
      unitKey_(std::move(unitKey)), writer_(std::make_unique<PresenceWriter>(std::move(target))) {
    // The interval goes out with the rows, so a reader can judge silence by it.
    presence_.heartbeatSeconds = static_cast<int>(kPresenceHeartbeat.count());
    // Shared start of a new state: it clears the old note and restarts the time. It gives null for
    // a port without a row, and the callers then skip both their edits and the post. The handlers
    // hold copies of this lambda because the local one ends with the constructor.
    const auto begin = [this](int port, const char* state) -> FixturePresence* {
        FixturePresence* at = fixture(port);
        if (at != nullptr) {
            at->state = state;
            at->note.clear();
            at->since = utcTimestampNow();
        }
        return at;
    };
    connect(&station, &StationCore::waiting, this, [this, begin](int port) {
        if (FixturePresence* at = begin(port, "waiting")) {
            at->unit.clear();
            at->step = 0;
            at->steps = 0;
            changed();
        }
    });
    connect(&station, &StationCore::unitStarted, this,
            [this, begin](int port, quint64 unit, quint64 planned) {
                if (FixturePresence* at = begin(port, "testing")) {
                    at->unitNumber = unit;
                    // The name stays empty until the unit key is captured during the run.
                    at->unit.clear();
                    at->step = 0;
                    at->steps = planned;
                    changed();
                }
            });
    connect(&station, &StationCore::stepFinished, this, [this](int port, const StepResult& step) {
        if (FixturePresence* at = fixture(port)) {
            at->step = step.index;
            // A step without a total leaves the planned count standing: 40 planned and a total of
            // 0 still shows 40.
            if (step.total > 0) {
                at->steps = step.total;
            }
            changed();
        }
    });
    connect(&station, &StationCore::captured, this, [this](int port, const Captured& value) {
        FixturePresence* at = fixture(port);
        if (at != nullptr && value.name == unitKey_) {
            at->unit = value.value;
            changed();
        }
    });
    connect(&station, &StationCore::unitHeld, this, [this](int port, const std::string& why) {
        if (FixturePresence* at = fixture(port)) {
            at->state = "held";
            at->note = why;
            at->since = utcTimestampNow();
            changed();
        }
    });
    connect(&station, &StationCore::unitFinished, this,
            [this, begin](int port, const UnitStart&, const UnitEnd& end) {
                if (FixturePresence* at = begin(port, "done")) {
                    at->lastVerdict = UnitVerdictWord(end.verdict);
                    // The identity at the unit's end comes first; without the key there, the name
                    // captured during the run stands.
                    at->lastUnit = IdentityValue(end.identity, unitKey_).value_or(at->unit);
                    at->lastReason = UnitReasonOf(end).brief;
                    changed();
                }
            });
    connect(&heartbeat_, &QTimer::timeout, this, [this] {
        addPorts();
        say();
    });
    heartbeat_.start(std::chrono::milliseconds(kPresenceHeartbeat));
    // The face adds its ports after the station is opened: the first word waits for them.
    changed();
}

// addPorts() is not called here: as a child, the keeper can be deleted from the QObject
// destructor, when the StationCore part of the station is already gone.
StationPresenceKeeper::~StationPresenceKeeper() {
    // The station's last word: its fixtures are stopped, not silent.
    for (FixturePresence& at : presence_.fixtures) {
        at.state = "stopped";
        at.since = utcTimestampNow();
    }
    say();
}

void StationPresenceKeeper::addPorts() {
    while (presence_.fixtures.size() < static_cast<std::size_t>(station_.portCount())) {
        FixturePresence fixture;
        fixture.port = station_.portName(static_cast<int>(presence_.fixtures.size()));
        fixture.since = utcTimestampNow();
        presence_.fixtures.push_back(std::move(fixture));
    }
}

// The pointer leads into a vector that addPorts() may grow, so use it at once and do not keep it.
FixturePresence* StationPresenceKeeper::fixture(int port) {
    addPorts();
    return port >= 0 && static_cast<std::size_t>(port) < presence_.fixtures.size()
               ? &presence_.fixtures[static_cast<std::size_t>(port)]
               : nullptr;
}

void StationPresenceKeeper::changed() {
    // Several changes within one turn of the event loop (a step's end, then the unit's) make
    // one word.
    if (due_) {
        return;
    }
    due_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the post, so a later change can queue another. With `this` as context, Qt
        // drops the pending call if the keeper is destroyed first.
        due_ = false;
        addPorts();
        say();
    });
}

void StationPresenceKeeper::say() {
    presence_.heard = utcTimestampNow();
    writer_->post(presence_);
}

} // namespace kestrova
