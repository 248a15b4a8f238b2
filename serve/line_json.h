#pragma once

#include <QByteArray>
#include <QDateTime>

#include <string>
#include <vector>

#include "serve/live_periods.h"
#include "store/line_rows.h"
#include "store/presence_rows.h"
#include "store/shift_figures.h"

// What the live page and the factory's systems are sent, in JSON and CSV. The field names are
// the interface (the README lists them): they are added to, never renamed.
namespace kestrova {

// One reading of the line: both periods' figures and every station's latest word.
struct LineNow {
    ShiftFigures current;
    ShiftFigures last;
    std::vector<StationPresence> stations;
};

// How the store answered lately, for the page to say.
struct StoreState {
    bool answering = false;
    std::string since; // store time it began (not) answering; empty before the first reading
    std::string read;  // store time of the reading the data is from; empty when none
};

// A station not heard from for this many of its heartbeats (and never less than the floor) is
// shown as silent.
inline constexpr int kSilentHeartbeats = 3;
inline constexpr int kSilentFloorSeconds = 6;

bool StationSilent(const StationPresence& station, const QDateTime& now);

QByteArray LiveJson(const LineNow* line, const LivePeriods& periods, const StoreState& store,
                    const QDateTime& now);
QByteArray UnitHistoryJson(const UnitHistory& history);

// The records' fields in CSV order (the JSON's names too).
const std::vector<std::string>& UnitRecordFields();
QByteArray UnitRecordsJson(const UnitRecords& page, const std::string& nextCursor);
QByteArray UnitRecordsCsv(const UnitRecords& page);

// A cursor names the last record of a page: "STARTED~ID".
std::string UnitCursor(const UnitRecord& last);
bool ParseUnitCursor(const std::string& text, std::string& started, std::uint64_t& id);

} // namespace kestrova
