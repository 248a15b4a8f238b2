/*
 * Turns runs and failing steps already in memory into a period's figures: yields, groups by day,
 * firmware and station, ranked step failures, test times and the units to repair. shiftFigures
 * drives the work; the same unit count serves the total and, through the grouping, each group.
 * Steps of refused runs are dropped before they are ranked or named as faults. First and last are
 * taken by position, so runs must arrive oldest first and a run's steps in sequence.
 */
#include "store/shift_tally.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "store/local_day.h"

namespace kestrova {
namespace {

// `tested` turns true at the first run that was not refused, and `firstPassed` is settled by that
// same run and not touched again. `last` follows each run, refused ones too.
struct UnitState {
    bool tested = false;
    bool firstPassed = false;
    UnitVerdict last = UnitVerdict::Error;
};

bool passed(const RunFact& run) {
    return run.verdict == UnitVerdict::Pass;
}

bool refused(const RunFact& run) {
    return run.verdict == UnitVerdict::Refused;
}

// Which runs' key names a unit's group.
enum class UnitGroup {
    LastRun,   // its last run's (station, day)
    LastKnown, // the last one any of its runs gave (firmware: a run cut short before it was read)
};

// Runs sorted into groups by a key, each group's runs keeping their order. Every run of a unit
// goes to the unit's one group, so a table counts each unit once.
template <typename Key>
std::vector<GroupTally> tallyBy(const std::vector<RunFact>& runs, Key key, UnitGroup by) {
    // Two passes are needed: a unit's group may be decided by its last run, so no run can be
    // placed before all have been seen.
    std::unordered_map<std::string, std::string> groupOf;
    for (const RunFact& run : runs) {
        if (run.unit.empty()) {
            continue;
        }
        std::string name = key(run);
        // For runs giving \"1.2\", \"1.3\" and then an empty key, LastKnown keeps \"1.3\" while
        // LastRun ends with the empty name.
        if (by == UnitGroup::LastRun || !name.empty()) {
            groupOf[run.unit] = std::move(name);
        } else {
            // Adds an empty name only if the unit has none yet, so a name found earlier is not
            // wiped.
            groupOf.try_emplace(run.unit);
        }
    }
    std::map<std::string, std::vector<RunFact>> groups;
    for (const RunFact& run : runs) {
        const auto group = groupOf.find(run.unit);
        // Runs without a unit are not in groupOf and go by their own key. A unit's run of 1 May is
        // filed under 2 May if that is the day of its last run.
        groups[group == groupOf.end() ? key(run) : group->second].push_back(run);
    }
    std::vector<GroupTally> tallies;
    tallies.reserve(groups.size());
    for (const auto& [name, members] : groups) {
        tallies.push_back({name, tallyUnits(members)});
    }
    return tallies;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    const char* begin = text.data() + at;
    const char* end = begin + count;
    // from_chars alone would accept a minus sign and stop quietly at the first other character,
    // reading \"2a\" as 2.
    if (!std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::from_chars(begin, end, value).ec == std::errc();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    year -= month <= 2 ? 1 : 0;
    // Division in C++ rounds toward zero; taking off 399 first makes it round down, so year -1
    // lands in era -1 and yearOfEra stays within 0 to 399.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year becomes 1969, era 4, yearOfEra 369 and dayOfYear 306, so dayOfEra is
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

std::vector<StationTime> unitTimes(const std::vector<RunFact>& runs) {
    std::map<std::string, std::vector<double>> seconds;
    for (const RunFact& run : runs) {
        const auto start = utcMillis(run.started);
        const auto end = utcMillis(run.ended);
        // A run with an unreadable time, or an end before its start, is left out and not counted
        // as zero. The count per station is thus of timed runs, and a station with none gets no
        // row. The verdict plays no part.
        if (start && end && *end >= *start) {
            seconds[run.station].push_back(static_cast<double>(*end - *start) / 1000.0);
        }
    }
    std::vector<StationTime> times;
    for (auto& [station, values] : seconds) {
        // The median and the 90th percentile: of ten durations, the 5th and the 9th shortest.
        times.push_back({station, values.size(), nearestRank(values, 0.5),
                         nearestRank(values, 0.9)});
    }
    return times;
}

// The steps that failed (`failed`) or ended in an error (not `failed`), each with how often,
// most frequent first (ties by name), and how many in all.
std::vector<std::pair<std::string, std::uint64_t>> stepsByCount(
    const std::vector<FailingStep>& failing, bool failed, std::uint64_t& all) {
    std::map<std::string, std::uint64_t> counts;
    all = 0;
    for (const FailingStep& step : failing) {
        // Compares two truths: with `failed` set only Fail matches, without it every other verdict
        // does, so no step is lost between the two lists.
        if ((step.verdict == StepVerdict::Fail) == failed) {
            ++counts[step.step];
            ++all;
        }
    }
    std::vector<std::pair<std::string, std::uint64_t>> rows(counts.begin(), counts.end());
    // The rows come out of the map sorted by name, and a stable sort keeps that order among equal
    // counts.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return rows;
}

std::vector<ParetoRow> pareto(const std::vector<FailingStep>& failing, std::uint64_t& all) {
    std::vector<ParetoRow> rows;
    std::uint64_t sofar = 0;
    // Must come before the loop, as it also sets `all`, the divisor below. A row exists only if a
    // step was counted, so the divisor is not zero there.
    const auto counted = stepsByCount(failing, true, all);
    for (const auto& [step, failures] : counted) {
        sofar += failures;
        // Failures of 6, 3 and 1 give shares of 0.6, 0.3 and 0.1, and running shares of 0.6, 0.9
        // and 1.0.
        rows.push_back({step, failures, static_cast<double>(failures) / static_cast<double>(all),
                        static_cast<double>(sofar) / static_cast<double>(all)});
    }
    return rows;
}

std::vector<StepErrors> stepErrors(const std::vector<FailingStep>& failing, std::uint64_t& all) {
    std::vector<StepErrors> rows;
    for (const auto& [step, errors] : stepsByCount(failing, false, all)) {
        rows.push_back({step, errors});
    }
    return rows;
}

std::vector<UnitToRepair> toRepair(const std::vector<RunFact>& runs,
                                   const std::vector<FailingStep>& failing) {
    // Both are indexes into `runs`. `tested` stays empty for a unit that was refused each time,
    // which then has no step to show.
    struct Last {
        std::size_t run = 0;
        std::optional<std::size_t> tested;
    };
    std::unordered_map<std::string, Last> last;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].unit.empty()) {
            Last& unit = last[runs[i].unit];
            unit.run = i;
            if (!refused(runs[i])) {
                unit.tested = i;
            }
        }
    }
    std::unordered_map<std::uint64_t, std::string> firstFailed;
    for (const FailingStep& step : failing) {
        if (step.verdict == StepVerdict::Fail) {
            // emplace keeps the entry already there, so the first failed step in sequence stands.
            firstFailed.emplace(step.run, step.step);
        }
    }
    std::vector<UnitToRepair> units;
    for (const auto& [unit, at] : last) {
        const RunFact& run = runs[at.run];
        // Only a passing last run clears a unit. One that failed at \"volt\" and was then refused
        // is listed with the refused run's station, time and verdict, but with \"volt\" as its
        // step.
        if (passed(run)) {
            continue;
        }
        // A refused unit was not tested: its fault is the one its last tested run found.
        const auto step = at.tested ? firstFailed.find(runs[*at.tested].id) : firstFailed.end();
        units.push_back({unit, run.station, run.started, run.verdict,
                         step == firstFailed.end() ? std::string() : step->second});
    }
    // Newest first; times in the store's fixed UTC form sort as text. The unit breaks ties, since
    // the hash map gives its entries in no set order.
    std::sort(units.begin(), units.end(), [](const UnitToRepair& a, const UnitToRepair& b) {
        return a.started != b.started ? a.started > b.started : a.unit < b.unit;
    });
    return units;
}

} // namespace

// No units gives 0 and not the NaN of a division by zero.
double UnitTally::firstPassYield() const {
    return units == 0 ? 0.0 : static_cast<double>(firstPassed) / static_cast<double>(units);
}

double UnitTally::finalYield() const {
    return units == 0 ? 0.0 : static_cast<double>(finalPassed) / static_cast<double>(units);
}

// Each unit goes into exactly one of four counts, so after tallyUnits they add up to `units`.
void UnitTally::addLast(UnitVerdict verdict) {
    switch (verdict) {
    case UnitVerdict::Pass: ++finalPassed; return;
    case UnitVerdict::Fail: ++finalFailed; return;
    case UnitVerdict::Refused: ++finalRefused; return;
    case UnitVerdict::Error:
    case UnitVerdict::Running: break; // a run that never ended did not pass
    }
    ++finalErrors;
}

// Undoes addLast, so both must map a verdict to the same count. A count stops at 0, as an unsigned
// one would wrap round to a huge number.
void UnitTally::removeLast(UnitVerdict verdict) {
    const auto less = [](std::uint64_t& count) { count -= count > 0 ? 1 : 0; };
    switch (verdict) {
    case UnitVerdict::Pass: less(finalPassed); return;
    case UnitVerdict::Fail: less(finalFailed); return;
    case UnitVerdict::Refused: less(finalRefused); return;
    case UnitVerdict::Error:
    case UnitVerdict::Running: break;
    }
    less(finalErrors);
}

// If unit A fails and then passes, and unit B is refused, the result is 3 runs, 2 units, 1 retest,
// firstPassed 0, finalPassed 1 and finalRefused 1.
UnitTally tallyUnits(const std::vector<RunFact>& runs) {
    UnitTally tally;
    std::unordered_map<std::string, UnitState> units;
    for (const RunFact& run : runs) {
        ++tally.runs;
        if (run.unit.empty()) {
            ++tally.unidentifiedRuns;
            tally.unidentifiedPassed += passed(run) ? 1 : 0;
            continue;
        }
        UnitState& state = units[run.unit];
        // A refusal neither uses up the first try nor counts as a retest: refused and then passed
        // is still a first pass.
        if (!refused(run)) {
            if (state.tested) {
                ++tally.retests;
            } else {
                state.tested = true;
                state.firstPassed = passed(run);
            }
        }
        state.last = run.verdict;
    }
    // Units that were only ever refused are counted too, so they lower both yields.
    tally.units = units.size();
    for (const auto& [unit, state] : units) {
        tally.firstPassed += state.firstPassed ? 1 : 0;
        tally.addLast(state.last);
    }
    return tally;
}

std::optional<std::int64_t> utcMillis(std::string_view text) {
    // 2024-05-01T10:02:03.123Z
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    // The length is checked first, which keeps the fixed positions after it in range. Second 60 is
    // let through for leap seconds and equals second 0 of the next minute.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z' ||
        !digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) ||
        !digits(text, 17, 2, second) || !digits(text, 20, 3, millis) || month < 1 ||
        month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    // 1970-01-02T00:01:02.003Z is 1 day, so (24 * 60 + 1) * 60000 + 2000 + 3 = 86462003. The
    // 64-bit `days` keeps the whole sum in 64 bits.
    return ((days * 24 + hour) * 60 + minute) * 60'000 + second * 1000 + millis;
}

// Takes a copy, because nth_element reorders what it works on.
double nearestRank(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    // Half of 7 values is 3.5, rounded up to the 4th smallest. The lines below hold the rank
    // between 1 and the size, so a share of 0 gives the smallest value.
    const double wanted = std::ceil(share * static_cast<double>(values.size()));
    std::size_t rank = wanted < 1.0 ? 1 : static_cast<std::size_t>(wanted);
    rank = std::min(rank, values.size());
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

ShiftFigures shiftFigures(const ShiftQuery& query, const std::vector<RunFact>& runs,
                          const std::vector<FailingStep>& failing) {
    ShiftFigures figures;
    figures.query = query;
    figures.total = tallyUnits(runs);
    const LineZone zone = lineZone(query.zone);
    figures.zone = zone.name;
    // Captured by reference below, so all runs are dated by this one object and in the same zone
    // as the query.
    LocalDays localDays = query.zone.empty() ? LocalDays() : LocalDays(zone.zone);
    figures.days = tallyBy(
        runs, [&localDays](const RunFact& run) { return localDays.dayOf(run.started); },
        UnitGroup::LastRun);
    figures.firmware =
        tallyBy(runs, [](const RunFact& run) { return run.firmware; }, UnitGroup::LastKnown);
    figures.stations =
        tallyBy(runs, [](const RunFact& run) { return run.station; }, UnitGroup::LastRun);
    // A refused run was not tested: whatever steps it holds are no unit's fault.
    std::vector<FailingStep> tested;
    std::unordered_map<std::uint64_t, bool> refusedRun;
    for (const RunFact& run : runs) {
        refusedRun[run.id] = refused(run);
    }
    for (const FailingStep& step : failing) {
        const auto run = refusedRun.find(step.run);
        if (run == refusedRun.end() || !run->second) {
            tested.push_back(step);
        }
    }
    figures.pareto = pareto(tested, figures.stepFailures);
    figures.stepErrors = stepErrors(tested, figures.stepErrorCount);
    figures.unitTime = unitTimes(runs);
    // Gets all runs but only the filtered steps: a refusal may be a unit's last word, yet must not
    // name its fault.
    figures.toRepair = toRepair(runs, tested);
    return figures;
}

} // namespace kestrova
