/*
 * Starts each store question as a reading and holds on to it while its thread may be running.
 * history() and figures() wrap their arguments in a question for ask(), which adds the new reading
 * to the list that the destructor later drops and waits for.
 */
#include "station/store_lookup.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "store/store_reading.h"

namespace kestrova {

namespace {

// How long the end of a station waits for lookups still under way, all together.
constexpr std::chrono::seconds kEndWait{3};

} // namespace

StoreLookup::StoreLookup(StoreTarget target) : target_(std::move(target)) {}

StoreLookup::~StoreLookup() {
    // One deadline serves all readings: if the first takes 2 s to end, the second has 1 s left.
    // Past the deadline the wait is cut to 0, not negative.
    const auto until = std::chrono::steady_clock::now() + kEndWait;
    for (const std::shared_ptr<StoreReading>& reading : readings_) {
        reading->drop();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        reading->waitEnded(std::max(left, std::chrono::milliseconds(0)));
    }
}

void StoreLookup::history(const std::string& unitKey, const std::string& unit,
                          std::function<void(const Reading<UnitHistory>&)> done) {
    // The strings are captured by value because the question may run after the caller's references
    // are gone.
    ask<UnitHistory>([unitKey, unit](ShiftReader& reader) { return reader.history(unitKey, unit); },
                     std::move(done));
}

void StoreLookup::figures(const ShiftQuery& query,
                          std::function<void(const Reading<ShiftFigures>&)> done) {
    ask<ShiftFigures>([query](ShiftReader& reader) { return reader.figures(query); },
                      std::move(done));
}

template <typename T>
void StoreLookup::ask(std::function<Reading<T>(ShiftReader&)> question,
                      std::function<void(const Reading<T>&)> done) {
    // Ended readings are cleared at each new question, so the list does not grow with every unit.
    readings_.erase(std::remove_if(readings_.begin(), readings_.end(),
                                   [](const auto& reading) { return !reading->underWay(); }),
                    readings_.end());
    readings_.push_back(
        StoreReading::start<T>(target_, kStoreAnswerWait, std::move(question), std::move(done)));
}

} // namespace kestrova
