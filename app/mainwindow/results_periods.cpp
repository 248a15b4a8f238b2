/*
 * Each period is a row that pairs a name with a function giving its day range, so the window needs
 * no switch over the kinds.
 */
#include "app/mainwindow/results_periods.h"

namespace kestrova {
namespace {

PeriodDays today(QDate day, QDate, QDate) {
    return {day, day};
}

PeriodDays yesterday(QDate day, QDate, QDate) {
    return {day.addDays(-1), day.addDays(-1)};
}

PeriodDays thisWeek(QDate day, QDate, QDate) {
    // Qt counts Monday as 1 and Sunday as 7: a Wednesday (3) goes back two days, a Monday none.
    return {day.addDays(1 - day.dayOfWeek()), day}; // from Monday
}

PeriodDays chosen(QDate, QDate from, QDate to) {
    // Picked the wrong way round, the days between are still meant.
    return from <= to ? PeriodDays{from, to} : PeriodDays{to, from};
}

} // namespace

const std::vector<ResultsPeriodRow>& resultsPeriods() {
    // The window's combo box is filled in this order and its index is used as a row index, so the
    // two must match.
    static const std::vector<ResultsPeriodRow> rows{
        {ResultsPeriodKind::Today, "Today", today, false},
        {ResultsPeriodKind::Yesterday, "Yesterday", yesterday, false},
        {ResultsPeriodKind::ThisWeek, "This week", thisWeek, false},
        {ResultsPeriodKind::Days, "Period", chosen, true},
        {ResultsPeriodKind::ThisShift, "This shift", today, false},
        {ResultsPeriodKind::LastShift, "Last shift", today, false},
    };
    return rows;
}

int resultsPeriodIndex(ResultsPeriodKind kind) {
    const std::vector<ResultsPeriodRow>& rows = resultsPeriods();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == kind) {
            return static_cast<int>(i);
        }
    }
    // Row 0 is Today.
    return 0;
}

} // namespace kestrova
