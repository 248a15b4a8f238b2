/*
 * Turns measured values into capability figures, per limit set and, if asked, per station,
 * firmware or day. measurementCapability() matches facts to their runs, gathers the values by
 * name, unit and limits, and passes each set to figuresOf(). That combines the statistics and
 * histogram of capabilityOf() with the daily figures and the values nearest a limit. Values travel
 * with the index of their run, and that index must keep pointing into the same run list
 * throughout, for groups as well as for whole sets.
 */
#include "store/capability.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "store/local_day.h"

namespace kestrova {
namespace {

// A measurement's limit set: its name, unit and limits together. A change of any of them
// starts another set.
using SetKey = std::tuple<std::string, std::string, std::optional<double>, std::optional<double>,
                          bool, bool>;

// An absent limit and a limit of 0 make different keys, and so do an inclusive and an exclusive
// limit of the same value.
SetKey keyOf(const MeasurementFact& fact) {
    const MeasurementLimits& limits = fact.limits;
    return {fact.name, fact.unit, limits.low, limits.high, limits.lowInclusive,
            limits.highInclusive};
}

// The values of one set, each with the index of its run.
struct SetValues {
    MeasurementFact first; // its name, unit and limits
    std::size_t order = 0; // when the set was first met
    std::vector<double> values;
    // Parallel to `values`: entry k is the run that gave value k, so both must be appended
    // together.
    std::vector<std::size_t> runs;
};

// Expects finite values with their own min and max, as capabilityOf() passes them.
std::vector<HistogramBin> histogram(const std::vector<double>& values, double min, double max,
                                    const MeasurementLimits& limits) {
    // Over the values and the limits, so the limit lines fall within the chart.
    double from = min;
    double to = max;
    for (const std::optional<double>& limit : {limits.low, limits.high}) {
        if (limit && std::isfinite(*limit)) {
            from = std::min(from, *limit);
            to = std::max(to, *limit);
        }
    }
    // The bin count is the square root of the number of values, rounded up: 50 values ask for 8
    // bins, subject to kMostBins. When all values and limits coincide there is no range to divide,
    // so one bin of zero width holds everything.
    const auto wanted = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(values.size()))));
    const std::size_t bins = to > from ? std::clamp<std::size_t>(wanted, 1, kMostBins) : 1;
    const double width = (to - from) / static_cast<double>(bins);
    std::vector<HistogramBin> all(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        all[k].from = from + width * static_cast<double>(k);
        // The last edge is taken from the range itself, so rounding in the multiplication cannot
        // leave it short of the maximum.
        all[k].to = k + 1 == bins ? to : from + width * static_cast<double>(k + 1);
    }
    for (const double value : values) {
        std::size_t at = 0;
        if (width > 0.0) {
            const double place = std::floor((value - from) / width);
            // A value on an inner edge goes to the bin above, but the maximum has none above it
            // and joins the last. From 0 to 10 in 5 bins, 4 lands in bin 2, while 10 gives place 5
            // and is put in bin 4.
            at = place <= 0.0 ? 0 : std::min(bins - 1, static_cast<std::size_t>(place));
        }
        ++all[at].count;
    }
    return all;
}

// Groups one set's finite values by the local day of their run; the map returns the days in the
// order of their text.
std::vector<MeasurementDay> daysOf(const SetValues& set, const std::vector<std::string>& dayOfRun) {
    std::map<std::string, MeasurementDay> days;
    for (std::size_t k = 0; k < set.values.size(); ++k) {
        const double value = set.values[k];
        if (!std::isfinite(value) || set.runs[k] >= dayOfRun.size()) {
            continue;
        }
        MeasurementDay& day = days[dayOfRun[set.runs[k]]];
        // A new day starts from its first value, since starting from 0 would distort the minimum
        // or maximum.
        if (day.count == 0) {
            day.min = value;
            day.max = value;
        }
        day.min = std::min(day.min, value);
        day.max = std::max(day.max, value);
        day.mean += value; // the sum until all are in
        ++day.count;
    }
    std::vector<MeasurementDay> all;
    for (auto& [name, day] : days) {
        day.day = name;
        // A day is entered only together with a value, so the count is at least 1 here.
        day.mean /= static_cast<double>(day.count);
        all.push_back(day);
    }
    return all;
}

// Lists the values within limits that came closest to one, nearest first. Values outside the
// limits are left out, as are all values of a set without limits.
std::vector<NearLimit> nearestOf(const SetValues& set, const std::vector<RunFact>& runs) {
    struct Near {
        LimitDistance distance;
        std::size_t at = 0;
    };
    std::vector<Near> near;
    for (std::size_t k = 0; k < set.values.size(); ++k) {
        if (const auto distance = distanceWithin(set.values[k], set.first.limits)) {
            near.push_back({*distance, k});
        }
    }
    const auto run = [&](const Near& n) -> const RunFact& { return runs[set.runs[n.at]]; };
    const std::size_t listed = std::min(kNearestListed, near.size());
    // Only the listed front part is sorted. Equal distances are settled by start time, unit and
    // then position, so the same input gives the same list.
    std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(listed), near.end(),
                      [&](const Near& a, const Near& b) {
                          if (a.distance.distance != b.distance.distance) {
                              return a.distance.distance < b.distance.distance;
                          }
                          return std::tie(run(a).started, run(a).unit, a.at) <
                                 std::tie(run(b).started, run(b).unit, b.at);
                      });
    std::vector<NearLimit> all;
    for (std::size_t k = 0; k < listed; ++k) {
        const RunFact& fact = run(near[k]);
        all.push_back({fact.unit, fact.station, fact.started, set.values[near[k].at],
                       near[k].distance.high, near[k].distance.distance});
    }
    return all;
}

// Serves whole sets and groups alike; a group passes its own values but still the full run and day
// lists.
MeasurementCapability figuresOf(const SetValues& set, const std::vector<RunFact>& runs,
                                const std::vector<std::string>& dayOfRun) {
    MeasurementCapability figures = capabilityOf(set.values, set.first.limits);
    figures.name = set.first.name;
    figures.unit = set.first.unit;
    figures.days = daysOf(set, dayOfRun);
    figures.nearest = nearestOf(set, runs);
    return figures;
}

std::string groupOf(const RunFact& run, const std::string& day, ShiftQuery::Breakdown by) {
    switch (by) {
    case ShiftQuery::Breakdown::Station: return run.station;
    case ShiftQuery::Breakdown::Firmware: return run.firmware;
    case ShiftQuery::Breakdown::Day: return day;
    case ShiftQuery::Breakdown::None: break;
    }
    return {};
}

} // namespace

std::optional<LimitDistance> distanceWithin(double value, const MeasurementLimits& limits) {
    if (!limits.any() || !withinLimits(value, limits)) {
        return std::nullopt;
    }
    // The high limit wins only when strictly nearer, so a tie goes to the low one. With limits 3.0
    // and 3.6, a value of 3.5 is 0.5 from the low and 0.1 from the high, and the high limit is
    // reported.
    std::optional<LimitDistance> nearest;
    if (limits.low) {
        nearest = LimitDistance{value - *limits.low, false};
    }
    if (limits.high && (!nearest || *limits.high - value < nearest->distance)) {
        nearest = LimitDistance{*limits.high - value, true};
    }
    return nearest;
}

// Values that are not finite are counted apart and enter no other figure, so the count and the
// share out of limits rest on finite values alone.
MeasurementCapability capabilityOf(const std::vector<double>& all,
                                   const MeasurementLimits& limits) {
    MeasurementCapability figures;
    figures.limits = limits;
    std::vector<double> values;
    values.reserve(all.size());
    for (const double value : all) {
        if (std::isfinite(value)) {
            values.push_back(value);
        } else {
            ++figures.notNumbers;
        }
    }
    figures.count = values.size();
    // Nothing finite leaves the spread and capability unset and the histogram empty, and avoids
    // dividing by zero below.
    if (values.empty()) {
        return figures;
    }
    const auto n = static_cast<double>(values.size());
    double sum = 0.0;
    figures.min = values.front();
    figures.max = values.front();
    for (const double value : values) {
        sum += value;
        figures.min = std::min(figures.min, value);
        figures.max = std::max(figures.max, value);
        figures.outOfLimits += withinLimits(value, limits) ? 0 : 1;
    }
    figures.mean = sum / n;
    figures.outShare = static_cast<double>(figures.outOfLimits) / n;
    // One value has no spread, so its deviation stays unset. Otherwise the divisor is n - 1:
    // values 1, 2 and 3 give squares of 2 and a deviation of 1.
    if (values.size() >= 2) {
        // Deviations from the mean summed, not squares less the squared sum: values far from
        // zero with a small spread (a voltage in mV around 3300) keep their digits.
        double squares = 0.0;
        for (const double value : values) {
            squares += (value - figures.mean) * (value - figures.mean);
        }
        figures.stdDev = std::sqrt(squares / (n - 1.0));
    }
    const double s = figures.stdDev.value_or(0.0);
    // Identical values have zero deviation and would divide by zero, so they get no capability
    // figure.
    if (s > 0.0 && std::isfinite(s)) {
        const std::optional<double> up =
            limits.high ? std::optional<double>((*limits.high - figures.mean) / (3.0 * s))
                        : std::nullopt;
        const std::optional<double> down =
            limits.low ? std::optional<double>((figures.mean - *limits.low) / (3.0 * s))
                       : std::nullopt;
        // Cp needs both limits; Cpk takes the side with less room. With limits 3.0 and 3.6, mean
        // 3.4 and deviation 0.05, up is 1.33 and down 2.67, so Cp is 2.0 and Cpk 1.33. With a
        // single limit, that side alone gives Cpk.
        if (up && down) {
            figures.cp = (*limits.high - *limits.low) / (6.0 * s);
            figures.cpk = std::min(*up, *down);
        } else if (up || down) {
            figures.cpk = up ? up : down;
        }
    }
    // Without a Cpk a measurement is not called weak, even if values lie outside its limits.
    figures.weak = figures.cpk && *figures.cpk < kCapableCpk;
    figures.histogram = histogram(values, figures.min, figures.max, limits);
    return figures;
}

CapabilityTables measurementCapability(const std::vector<RunFact>& runs,
                                       const std::vector<MeasurementFact>& facts,
                                       ShiftQuery::Breakdown by) {
    std::unordered_map<std::uint64_t, std::size_t> runAt;
    std::vector<std::string> dayOfRun;
    runAt.reserve(runs.size());
    dayOfRun.reserve(runs.size());
    LocalDays localDays;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        // The index k is shared by `runs` and `dayOfRun`; if an id repeats, its first run is kept.
        runAt.emplace(runs[k].id, k);
        dayOfRun.push_back(localDays.dayOf(runs[k].started));
    }
    std::map<SetKey, SetValues> sets;
    // Stays valid while sets are added, because inserting into a std::map does not move its
    // elements.
    SetValues* last = nullptr;
    for (const MeasurementFact& fact : facts) {
        const auto run = runAt.find(fact.run);
        if (run == runAt.end()) {
            continue; // a run not of the period (or not finished)
        }
        // Facts come a run at a time, the same names over and over: the last set is tried first.
        if (last == nullptr || last->first.name != fact.name || last->first.unit != fact.unit ||
            !(last->first.limits == fact.limits)) {
            const auto [at, made] = sets.try_emplace(keyOf(fact));
            if (made) {
                at->second.first = fact;
                // The size already includes the new set, so the sets are numbered from 1 as they
                // are met.
                at->second.order = sets.size();
            }
            last = &at->second;
        }
        last->values.push_back(fact.value);
        last->runs.push_back(run->second);
    }
    std::vector<const SetValues*> ordered;
    for (const auto& [key, set] : sets) {
        ordered.push_back(&set);
    }
    // Sets of one name follow each other in the order they were met, not by their limit values as
    // in the map.
    std::stable_sort(ordered.begin(), ordered.end(), [](const SetValues* a, const SetValues* b) {
        return a->first.name != b->first.name ? a->first.name < b->first.name
                                              : a->order < b->order;
    });
    CapabilityTables tables;
    for (const SetValues* set : ordered) {
        tables.whole.push_back(figuresOf(*set, runs, dayOfRun));
        if (by == ShiftQuery::Breakdown::None) {
            continue;
        }
        std::map<std::string, SetValues> groups;
        for (std::size_t k = 0; k < set->values.size(); ++k) {
            const std::size_t at = set->runs[k];
            SetValues& group = groups[groupOf(runs[at], dayOfRun[at], by)];
            // figuresOf() reads the name, unit and limits from `first`, so each group needs its
            // own copy.
            group.first = set->first;
            group.values.push_back(set->values[k]);
            // The index into the full run list is kept, not a position within the group.
            group.runs.push_back(at);
        }
        // Groups follow in name order within their set, so `byGroup` runs set by set like `whole`.
        for (const auto& [name, group] : groups) {
            MeasurementCapability figures = figuresOf(group, runs, dayOfRun);
            figures.group = name;
            tables.byGroup.push_back(std::move(figures));
        }
    }
    return tables;
}

} // namespace kestrova
