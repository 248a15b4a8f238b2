#include "station/station_opening.h"

#include <utility>

#include "station/results_target.h"
#include "station/station_presence.h"
#include "store/run_values.h"
#include "store/store_target.h"

namespace kestrova {

std::unique_ptr<StationCore> OpenStation(StationChoices choices) {
    auto station =
        std::make_unique<StationCore>(std::move(choices.script), choices.options, choices.base);
    ResultsSink* sink = choices.sink;
    station->setResultsSink(sink);
    if (sink == nullptr) {
        return station;
    }
    // A unit's rows would find no room: it waits on its port (said once) until the spool drains.
    station->setUnitGate([sink]() -> std::string {
        return sink->takesNewUnits() ? std::string() : StoreFullText(sink->stateText());
    });
    // The sink has opened the store: the name is good.
    if (const std::optional<StoreTarget> store = parseStoreTarget(choices.storeTarget).target) {
        station->readStore(*store, choices.unitKey, choices.maxRetests);
        StationPresence who;
        who.station = choices.base.station;
        who.host = stationHostName();
        who.version = KT_PROGRAM_VERSION;
        who.script = choices.base.scriptName;
        who.scriptSha256 = choices.base.scriptHash;
        who.operatorName = choices.base.operatorName;
        who.started = utcTimestampNow();
        new StationPresenceKeeper(*station, std::move(who), choices.unitKey, *store);
    }
    return station;
}

} // namespace kestrova
