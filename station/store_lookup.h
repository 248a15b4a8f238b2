#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/shift_figures.h"
#include "store/shift_reader.h"
#include "store/store_target.h"

// A station's questions to the results store while its units run (what does the store know
// of this serial?). Each is a reading of its own (store/store_reading.h): a server that hangs
// or a file locked for a minute holds only that reading's thread, never the exchanges of the
// station's other ports, and after the reading's bound the unit is taken as one not tested
// before.
namespace kestrova {

class StoreReading;

class StoreLookup {
public:
    explicit StoreLookup(StoreTarget target);
    // Answers still on their way are dropped; a lookup under way is given a moment to end
    // (its thread must not outlive the program's database layer), never longer.
    ~StoreLookup();
    StoreLookup(const StoreLookup&) = delete;
    StoreLookup& operator=(const StoreLookup&) = delete;

    // Every run of the unit whose `unitKey` capture is `unit`; `done` is called once, later.
    void history(const std::string& unitKey, const std::string& unit,
                 std::function<void(const Reading<UnitHistory>&)> done);
    // The figures of `query`; `done` is called once, later.
    void figures(const ShiftQuery& query, std::function<void(const Reading<ShiftFigures>&)> done);

private:
    template <typename T>
    void ask(std::function<Reading<T>(ShiftReader&)> question,
             std::function<void(const Reading<T>&)> done);

    StoreTarget target_;
    std::vector<std::shared_ptr<StoreReading>> readings_; // those whose thread may not have ended
};

} // namespace kestrova
