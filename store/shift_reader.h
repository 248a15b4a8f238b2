#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "store/line_rows.h"
#include "store/presence_rows.h"
#include "store/shift_figures.h"
#include "store/store_target.h"

// Reads the shift's figures and a unit's history from a results store, SQLite or PostgreSQL,
// with the same statements and every value bound as a parameter. It never writes: a station
// may go on writing meanwhile, and each reading sees the store as it was at one moment.
// Lives on one thread, like its connection.
namespace kestrova {

class ShiftReader;

struct ShiftReaderOpening {
    std::unique_ptr<ShiftReader> reader;
    std::string error; // "results store TARGET: what is wrong" when there is no reader
};

template <typename T>
struct Reading {
    std::optional<T> value;
    std::string error; // when there is no value, "results store TARGET: what is wrong"
};

class ShiftReader {
public:
    static ShiftReaderOpening open(const StoreTarget& target);
    ~ShiftReader();
    ShiftReader(const ShiftReader&) = delete;
    ShiftReader& operator=(const ShiftReader&) = delete;

    Reading<ShiftFigures> figures(const ShiftQuery& query);
    // Every run of the unit whose `unitKey` capture is `unit`, whatever its time or station,
    // each with its `firmwareKey` capture.
    Reading<UnitHistory> history(const std::string& unitKey, const std::string& unit,
                                 const std::string& firmwareKey = "firmware");
    // Every station's latest word and its fixtures (line_reading.cpp); none when no station
    // ever spoke.
    Reading<std::vector<StationPresence>> presence();
    // One page of unit records (line_reading.cpp).
    Reading<UnitRecords> unitRecords(const UnitRecordsQuery& query);

private:
    explicit ShiftReader(StoreTarget target);
    std::string failure(const std::string& words) const;

    StoreTarget target_;
    QString connectionName_; // the connection, made by open()
};

// The statements a reading runs, for a look at their plans; `?` marks each bound value.
struct ShiftStatements {
    // values: unit key, firmware key, from, to, the word "running"[, station]
    std::string runs;
    // values: from, to, the unit's word "pass", the step's "pass" and "skip"[, station]
    std::string failingSteps;
    std::string unitRuns; // values: firmware key, unit key, unit
    std::string unitFailingSteps; // values: unit key, unit, the step's "pass" and "skip"
    std::string stationSeen; // values: station
    // values: from, to, the word "running"[, station]
    std::string measurements;
};
ShiftStatements shiftStatements(bool oneStation);

// The bounds of the days as store times: [from, to). Empty ends open; nullopt when a day is
// not YYYY-MM-DD.
struct StartedBounds {
    std::string from;
    std::string to;
};
std::optional<StartedBounds> startedBounds(const std::string& fromDay, const std::string& toDay);
// The same days in the zone an IANA name names (the system's when empty or unknown).
std::optional<StartedBounds> startedBounds(const std::string& fromDay, const std::string& toDay,
                                           const std::string& zone);

} // namespace kestrova
