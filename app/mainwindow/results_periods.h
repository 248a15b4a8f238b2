#pragma once

#include <QDate>

#include <vector>

// The periods the Results window offers, as a table: each row a name for the list and the
// line's local days it covers, counted from today. A row is added here, and only here.
namespace kestrova {

// ThisShift and LastShift: the line's shifts ([Line] Shifts, in its zone), which the window
// turns into the query's bounds; their days are the day the window counts from.
enum class ResultsPeriodKind { Today, Yesterday, ThisWeek, Days, ThisShift, LastShift };

// The days a period covers, both ends included.
struct PeriodDays {
    QDate from;
    QDate to;
};

struct ResultsPeriodRow {
    ResultsPeriodKind kind;
    const char* name;
    // `chosenFrom` and `chosenTo` are the window's two date pickers.
    PeriodDays (*days)(QDate today, QDate chosenFrom, QDate chosenTo);
    bool choosesDays; // the date pickers are in use
};

// In the order the window lists them.
const std::vector<ResultsPeriodRow>& resultsPeriods();

// The row of `kind`'s index in resultsPeriods(); 0 when none.
int resultsPeriodIndex(ResultsPeriodKind kind);

} // namespace kestrova
