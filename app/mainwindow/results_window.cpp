/*
 * Builds the Results window and fills it from a store without holding up the program. The controls
 * are turned into a ShiftQuery; refresh() starts a reading whose answer goes to showFigures(), and
 * showHistory() starts one whose answer goes to showRuns(). The two kinds of reading have a handle
 * and a waiting flag each, so they can run side by side, while a new reading drops the older one
 * of its own kind. The timer renews the figures only. The last answer's measurements are kept in
 * capability_, so choosing a row redraws its charts without asking the store.
 */
#include "app/mainwindow/results_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/mainwindow/outside_text.h"
#include "app/mainwindow/results_table_section.h"
#include "report/capability_text.h"
#include "report/html_text.h"
#include "report/shift_charts.h"
#include "report/shift_tables.h"
#include "report/shift_text.h"
#include "store/shift_clock.h"
#include "store/shift_reader.h"
#include "store/store_reading.h"
#include "store/store_target.h"
#include "verdict/numbers_text.h"
#include "verdict/unit_identity.h"

namespace kestrova {
namespace {

// The pause after a reading is at least this many times as long as the reading took.
constexpr qint64 kSlowReadingFactor = 10;
// Ten minutes, the upper end of that pause; in milliseconds it fits the int a QTimer takes.
constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;

QChartView* chartView(QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(260, 140);
    return view;
}

QTableWidget* table(const QStringList& headers, QWidget* parent) {
    auto* widget = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    widget->setHorizontalHeaderLabels(headers);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->verticalHeader()->setVisible(false);
    widget->horizontalHeader()->setStretchLastSection(true);
    return widget;
}

// Plain text in every cell: values from devices and scripts are never read as markup.
void setRow(QTableWidget* widget, int row, const std::vector<std::string>& cells) {
    // The row must exist already, because a QTableWidget does not grow when an item is set outside
    // it; callers set the row count first.
    for (std::size_t column = 0; column < cells.size(); ++column) {
        widget->setItem(row, static_cast<int>(column), new QTableWidgetItem(OutsideText(cells[column])));
    }
}

// setChart() gives the new chart to the view and leaves the old one to the caller, so without the
// delete each refresh would leave a chart behind.
void replaceChart(QChartView* view, QChart* chart) {
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

std::vector<std::vector<std::string>> groupRows(const std::vector<GroupTally>& groups,
                                                const std::string& unnamed) {
    std::vector<std::vector<std::string>> rows;
    for (const GroupTally& group : groups) {
        rows.push_back(groupCells(group, unnamed));
    }
    return rows;
}

} // namespace

// Starts no reading itself: the first comes from a caller or from the timer's first tick with the
// window visible. The signals are connected after the controls are filled, since adding the first
// period already changes the combo box's index and would otherwise call refresh() on a half-built
// window.
ResultsWindow::ResultsWindow(std::string target, QWidget* parent)
    : QWidget(parent, Qt::Window), target_(std::move(target)), answerWait_(kStoreAnswerWait) {
    setWindowTitle(QStringLiteral("Results"));
    setObjectName(QStringLiteral("ResultsWindow"));
    auto* layout = new QVBoxLayout(this);

    store_ = new QLineEdit(QString::fromStdString(target_), this);
    store_->setPlaceholderText(QStringLiteral("a database file, or postgresql://USER@HOST:PORT/DB"));
    period_ = new QComboBox(this);
    for (const ResultsPeriodRow& row : resultsPeriods()) {
        period_->addItem(QString::fromLatin1(row.name));
    }
    from_ = new QDateEdit(QDate::currentDate(), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {from_, to_}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        // The pickers open only for a period whose row has choosesDays set.
        edit->setEnabled(false);
    }
    station_ = new QLineEdit(this);
    station_->setPlaceholderText(QStringLiteral("every station"));
    unitKey_ = new QLineEdit(QStringLiteral("serial"), this);
    refreshButton_ = new QPushButton(QStringLiteral("Refresh"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Results:"), store_);
    auto* when = new QHBoxLayout;
    when->addWidget(period_);
    when->addWidget(from_);
    when->addWidget(new QLabel(QStringLiteral("to"), this));
    when->addWidget(to_);
    when->addWidget(new QLabel(QStringLiteral("Station:"), this));
    when->addWidget(station_);
    when->addWidget(new QLabel(QStringLiteral("Unit key:"), this));
    when->addWidget(unitKey_);
    when->addWidget(refreshButton_);
    form->addRow(QStringLiteral("Period:"), when);
    settingsNote_ = PlainLabel(this);
    settingsNote_->setWordWrap(true);
    settingsNote_->hide();
    form->addRow(settingsNote_);
    layout->addLayout(form);

    headline_ = PlainLabel(this);
    headline_->setWordWrap(true);
    layout->addWidget(headline_);
    readingStatus_ = PlainLabel(this);
    layout->addWidget(readingStatus_);

    // The figures above, a unit's history below: the history takes what the figures leave,
    // and the operator can move the border.
    auto* split = new QSplitter(Qt::Vertical, this);
    // The order of the tabs matters: showTables() picks them by index, 0 for the charts and 1 for
    // the tables.
    figures_ = new QTabWidget(split);
    figures_->addTab(makeCharts(), QStringLiteral("Charts"));
    figures_->addTab(makeTables(), QStringLiteral("Stations, firmware, to repair"));
    figures_->addTab(makeMeasurements(), QStringLiteral("Measurements"));
    split->addWidget(figures_);
    split->addWidget(makeHistory());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // At first more to the history than its share: the figures' tables are short.
    split->setSizes({360, 440});
    // Neither half can be dragged shut; each keeps its minimum size.
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    resize(1280, 800);

    // The index is -1 when nothing is chosen, so it is checked before it is used as a row; the
    // pickers are then disabled.
    connect(period_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const std::vector<ResultsPeriodRow>& rows = resultsPeriods();
        const bool days = index >= 0 && static_cast<std::size_t>(index) < rows.size() &&
                          rows[static_cast<std::size_t>(index)].choosesDays;
        from_->setEnabled(days);
        to_->setEnabled(days);
        refresh();
    });
    for (QDateEdit* edit : {from_, to_}) {
        connect(edit, &QDateEdit::editingFinished, this, [this] { refresh(); });
    }
    connect(refreshButton_, &QPushButton::clicked, this, [this] { refresh(); });
    connect(store_, &QLineEdit::editingFinished, this, [this] { setTarget(store_->text().toStdString()); });
    connect(station_, &QLineEdit::returnPressed, this, [this] { refresh(); });
    timer_.setInterval(refreshMs_);
    // The timer runs on while the window is hidden and its ticks do nothing then. Only the tick
    // holds back for a reading under way; the button, Enter and a new period drop that reading and
    // start another.
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Never a second reading beside one not yet answered, or one a server still holds.
        if (!isVisible() || figuresWaiting_ || (figuresReading_ && figuresReading_->underWay())) {
            return;
        }
        refresh();
    });
    timer_.start();
}

QWidget* ResultsWindow::makeCharts() {
    auto* page = new QWidget(this);
    auto* charts = new QGridLayout(page);
    yieldChart_ = chartView(page);
    paretoChart_ = chartView(page);
    unitTimeChart_ = chartView(page);
    pareto_ = table({QStringLiteral("Step"), QStringLiteral("Failures"), QStringLiteral("Share"),
                     QStringLiteral("Cumulative")},
                    page);
    charts->addWidget(yieldChart_, 0, 0);
    charts->addWidget(paretoChart_, 0, 1);
    // Steps that ended in an error are no failures: listed apart, under the Pareto.
    stepErrors_ = table({QStringLiteral("Step ended in an error"), QStringLiteral("Errors")}, page);
    auto* steps = new QVBoxLayout;
    steps->addWidget(pareto_, 3);
    steps->addWidget(stepErrors_, 1);
    charts->addWidget(unitTimeChart_, 1, 0);
    charts->addLayout(steps, 1, 1);
    return page;
}

QWidget* ResultsWindow::makeTables() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    // The key names given here and below only title the empty tables; showFigures() puts in the
    // keys of the query that was answered for firmware and repair.
    stations_ = new ResultsTableSection(QStringLiteral("Per station"), groupColumns("station"), page);
    firmware_ = new ResultsTableSection(QStringLiteral("Per firmware revision"),
                                        groupColumns("firmware"), page);
    repair_ = new ResultsTableSection(QStringLiteral("To repair"), repairColumns("serial"), page);
    grid->addWidget(stations_, 0, 0);
    grid->addWidget(firmware_, 1, 0);
    // Spans both rows of the grid, beside the station and firmware tables.
    grid->addWidget(repair_, 0, 1, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* ResultsWindow::makeMeasurements() {
    // The table on the left, the chosen row's charts beside it.
    auto* page = new QWidget(this);
    QStringList columns;
    for (const std::string& column : CapabilityColumns()) {
        columns << QString::fromStdString(column);
    }
    // The columns here and the cells showFigures() writes from CapabilityRowOf() must keep the
    // same order.
    measurements_ = table(columns, page);
    measurements_->setSelectionBehavior(QAbstractItemView::SelectRows);
    measurements_->setSelectionMode(QAbstractItemView::SingleSelection);
    nearest_ = table({QStringLiteral("Nearest a limit")}, page);
    auto* measured = new QGridLayout(page);
    auto* tables = new QVBoxLayout;
    tables->addWidget(measurements_, 3);
    tables->addWidget(nearest_, 1);
    histogramChart_ = chartView(page);
    trendChart_ = chartView(page);
    measured->addLayout(tables, 0, 0);
    measured->addWidget(histogramChart_, 0, 1);
    measured->addWidget(trendChart_, 0, 2);
    measured->setColumnStretch(0, 2);
    measured->setColumnStretch(1, 1);
    measured->setColumnStretch(2, 1);
    // Only the first of the signal's arguments, the new row, is taken; it is -1 when no cell is
    // current, which showMeasurement() accepts.
    connect(measurements_, &QTableWidget::currentCellChanged, this,
            [this](int row) { showMeasurement(row); });
    return page;
}

QWidget* ResultsWindow::makeHistory() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* search = new QHBoxLayout;
    unit_ = new QLineEdit(page);
    unit_->setPlaceholderText(QStringLiteral("a unit's serial number"));
    auto* find = new QPushButton(QStringLiteral("History"), page);
    search->addWidget(new QLabel(QStringLiteral("Unit:"), page));
    search->addWidget(unit_, 1);
    search->addWidget(find);
    layout->addLayout(search);
    history_ = new ResultsTableSection(QStringLiteral("Unit history"), historyColumns("firmware"),
                                       page);
    layout->addWidget(history_, 1);
    // The button and Enter take the same path, with blanks around the serial number cut off, so a
    // field of blanks counts as no unit.
    connect(find, &QPushButton::clicked, this, [this] { showHistory(unit_->text().trimmed().toStdString()); });
    connect(unit_, &QLineEdit::returnPressed, this,
            [this] { showHistory(unit_->text().trimmed().toStdString()); });
    return page;
}

ResultsWindow::~ResultsWindow() {
    // A reading a hung server holds goes on without the window; its answer is dropped.
    for (const auto& reading : {figuresReading_, historyReading_}) {
        if (reading) {
            reading->drop();
        }
    }
}

QTableWidget* ResultsWindow::historyTable() const {
    return history_->table();
}

QTableWidget* ResultsWindow::repairTable() const {
    return repair_->table();
}

QTableWidget* ResultsWindow::stationTable() const {
    return stations_->table();
}

QTableWidget* ResultsWindow::firmwareTable() const {
    return firmware_->table();
}

void ResultsWindow::setTarget(const std::string& target) {
    target_ = target;
    // Setting the text from code does not emit editingFinished, so this does not come back here
    // through the field's own connection.
    store_->setText(QString::fromStdString(target));
    refresh();
}

void ResultsWindow::setPeriod(Period period, QDate from, QDate to) {
    // The dates go in before the period: a change of index starts a reading at once, and its query
    // takes the days from the pickers. An invalid date, the default, leaves its picker as it was.
    if (from.isValid()) {
        from_->setDate(from);
    }
    if (to.isValid()) {
        to_->setDate(to);
    }
    period_->setCurrentIndex(resultsPeriodIndex(period));
}

void ResultsWindow::setStation(const std::string& station) {
    // Starts no reading; the station counts from the next query on.
    station_->setText(QString::fromStdString(station));
}

void ResultsWindow::setAnswerWait(std::chrono::seconds wait) {
    answerWait_ = wait;
}

void ResultsWindow::setRefreshInterval(int milliseconds) {
    // Kept apart from the timer's own interval, which a slow reading lengthens: this value stays
    // the shortest pause.
    refreshMs_ = milliseconds;
    timer_.setInterval(milliseconds);
}

void ResultsWindow::showTables(bool tables) {
    figures_->setCurrentIndex(tables ? 1 : 0);
}

void ResultsWindow::setShifts(const ShiftSettings& line) {
    // Used by the next query(); no reading is started here.
    shifts_ = line;
    const std::vector<std::string> problems = ShiftClock(line).problems();
    std::string note;
    for (const std::string& problem : problems) {
        // One problem to a line, with no line break before the first.
        note += (note.empty() ? "" : "\n") + PrintableValue(problem);
    }
    settingsNote_->setText(QString::fromStdString(note));
    settingsNote_->setVisible(!note.empty());
}

ShiftQuery ResultsWindow::query(QDate today, const QDateTime& now) const {
    ShiftQuery query;
    const std::vector<ResultsPeriodRow>& rows = resultsPeriods();
    const int index = period_->currentIndex();
    // With nothing chosen in the combo box the index is -1 and row 0, Today, is used.
    const ResultsPeriodRow& row =
        rows.at(index >= 0 && static_cast<std::size_t>(index) < rows.size()
                    ? static_cast<std::size_t>(index)
                    : 0);
    // Both ends are included: with 7 May and 3 May picked, the query runs from 2024-05-03 to
    // 2024-05-07.
    const PeriodDays days = row.days(today, from_->date(), to_->date());
    query.fromDay = days.from.toString(Qt::ISODate).toStdString();
    query.toDay = days.to.toString(Qt::ISODate).toStdString();
    query.zone = queryZone(shifts_);
    if (row.kind == Period::ThisShift || row.kind == Period::LastShift) {
        // Both shifts are worked out from the one instant `now`. The days set above are just today
        // for these two rows; setShift() adds the shift itself to the query.
        const ThisAndLastShift shifts = thisAndLastShift(shifts_, now);
        setShift(query, row.kind == Period::ThisShift ? shifts.current : shifts.last);
    }
    query.station = station_->text().trimmed().toStdString();
    const std::string key = unitKey_->text().trimmed().toStdString();
    // An emptied field leaves the key that ShiftQuery starts with.
    if (!key.empty()) {
        query.unitKey = key;
    }
    return query;
}

std::unique_ptr<StoreTarget> ResultsWindow::storeTarget() {
    // Looks at target_, not at the field: text being typed counts only once editing has finished
    // and setTarget() has taken it over.
    if (target_.empty()) {
        headline_->setText(QStringLiteral("No results store: name one above."));
        return nullptr;
    }
    const TargetParse target = parseStoreTarget(target_);
    if (!target.target) {
        headline_->setText(QString::fromStdString(target.error));
        return nullptr;
    }
    return std::make_unique<StoreTarget>(*target.target);
}

void ResultsWindow::showWaiting() {
    // One line serves both readings, so it is cleared only when neither waits: figures that arrive
    // while a history is still being read leave the text up.
    readingStatus_->setText(figuresWaiting_ || historyWaiting_
                                ? QStringLiteral("Reading the results store...")
                                : QString());
}

bool ResultsWindow::refresh() {
    // Checked first, so a missing or wrong store name leaves a reading under way and the figures
    // on show untouched.
    const std::unique_ptr<StoreTarget> target = storeTarget();
    if (!target) {
        return false;
    }
    if (figuresReading_) {
        figuresReading_->drop();
    }
    figuresWaiting_ = true;
    showWaiting();
    QElapsedTimer took;
    took.start();
    // The query is built here, before the reading starts, and copied into the function that runs
    // on the reading's thread; that thread thus touches no control, and later edits do not change
    // what was asked.
    figuresReading_ = StoreReading::start<ShiftFigures>(
        *target, answerWait_,
        [query = query(ShiftClock(shifts_).dayOf(QDateTime::currentDateTimeUtc()))](
            ShiftReader& reader) { return reader.figures(query); },
        [this, took, shown = target->shown](const Reading<ShiftFigures>& reading) {
            figuresWaiting_ = false;
            showWaiting();
            // A long reading (a year of a busy line on a far server) is asked for less often.
            const qint64 next = std::max<qint64>(refreshMs_, took.elapsed() * kSlowReadingFactor);
            // With refreshMs_ at 5000, a reading of 300 ms keeps the 5 s pause, one of 2 s makes
            // it 20 s, and one of 90 s would make it 900 s but is cut to 600 s. Set before the
            // answer is looked at, so a store that fails slowly is also asked less often. Changing
            // the interval restarts the timer, so the pause counts from the answer.
            timer_.setInterval(static_cast<int>(std::min<qint64>(next, kLongestWaitMs)));
            if (!reading.value) {
                // Only the headline changes on a failure; the figures of the last good answer stay
                // on show.
                headline_->setText(QString::fromStdString(reading.error));
                emit figuresRead(false);
                return;
            }
            // The name was captured when the reading began, so it fits the answer even if the
            // target has changed since. It must be set first, as showFigures() puts it in the
            // headline.
            shownTarget_ = shown;
            showFigures(*reading.value);
            emit figuresRead(true);
        });
    return true;
}

void ResultsWindow::showFigures(const ShiftFigures& figures) {
    // The query that was answered, not the controls, which the operator may have changed
    // meanwhile.
    const ShiftQuery& query = figures.query;
    // Lines of text whose outside values are already made printable (report/shift_text.h).
    headline_->setText(QString::fromStdString(figures.stationKnown
                                                  ? shiftHeadline(figures, shownTarget_)
                                                  : noSuchStationText(query.station, shownTarget_))
                           .trimmed());
    replaceChart(yieldChart_, yieldPerDayChart(figures));
    replaceChart(paretoChart_, paretoChart(figures));
    replaceChart(unitTimeChart_, unitTimeChart(figures));
    pareto_->setRowCount(static_cast<int>(figures.pareto.size()));
    for (std::size_t i = 0; i < figures.pareto.size(); ++i) {
        const ParetoRow& row = figures.pareto[i];
        setRow(pareto_, static_cast<int>(i),
               {row.step, std::to_string(row.failures), PercentText(row.share),
                PercentText(row.cumulative)});
    }
    stepErrors_->setRowCount(static_cast<int>(figures.stepErrors.size()));
    for (std::size_t i = 0; i < figures.stepErrors.size(); ++i) {
        const StepErrors& row = figures.stepErrors[i];
        setRow(stepErrors_, static_cast<int>(i), {row.step, std::to_string(row.errors)});
    }
    stations_->setRows(groupRows(figures.stations, ""));
    // Columns before rows: setRows() cuts and aligns the cells by the columns set last.
    firmware_->setColumns(groupColumns(query.firmwareKey));
    firmware_->setRows(groupRows(figures.firmware, kNoFirmwareName));
    repair_->setColumns(repairColumns(query.unitKey));
    std::vector<std::vector<std::string>> repair;
    // The list stops at kRepairRowsShown, while the note below counts every unit to repair.
    for (std::size_t i = 0; i < figures.toRepair.size() && i < kRepairRowsShown; ++i) {
        repair.push_back(repairCells(figures.toRepair[i]));
    }
    repair_->setRows(repair);
    repair_->setNote(OutsideText(repairCountText(figures.toRepair.size())));
    // The row chosen before stays chosen when its set is still there.
    const int before = measurements_->currentRow();
    // Replaced before the table is resized: if that moves the current cell, showMeasurement() runs
    // at once and must find the new rows here.
    capability_ = figures.capability;
    shownUnitKey_ = figures.query.unitKey;
    measurements_->setRowCount(static_cast<int>(capability_.size()));
    for (std::size_t i = 0; i < capability_.size(); ++i) {
        const CapabilityRow row = CapabilityRowOf(capability_[i]);
        setRow(measurements_, static_cast<int>(i),
               {row.name, row.limits, row.count, row.mean, row.stdDev, row.min, row.max, row.out,
                row.cp, row.cpk, row.flag});
    }
    const int chosen = before >= 0 && before < measurements_->rowCount() ? before : 0;
    // Keeps setCurrentCell() from calling showMeasurement() through the signal. The direct call at
    // the end draws the row exactly once, also when the row number is the same as before and no
    // signal would come although the figures are new.
    const QSignalBlocker quiet(measurements_);
    measurements_->setCurrentCell(capability_.empty() ? -1 : chosen, 0);
    if (capability_.empty()) {
        // showMeasurement(-1) returns before it reaches the charts, so those of the last answer
        // are emptied here.
        replaceChart(histogramChart_, new QChart);
        replaceChart(trendChart_, new QChart);
    }
    showMeasurement(capability_.empty() ? -1 : chosen);
}

void ResultsWindow::showMeasurement(int row) {
    nearest_->setRowCount(0);
    // Row -1 means no choice. The test against capability_ keeps the index valid whichever caller
    // the row comes from; the nearest units are already cleared by then.
    if (row < 0 || static_cast<std::size_t>(row) >= capability_.size()) {
        return;
    }
    const MeasurementCapability& chosen = capability_[static_cast<std::size_t>(row)];
    replaceChart(histogramChart_, histogramChart(chosen));
    replaceChart(trendChart_, measurementTrendChart(chosen));
    nearest_->setRowCount(static_cast<int>(chosen.nearest.size()));
    for (std::size_t i = 0; i < chosen.nearest.size(); ++i) {
        // shownUnitKey_ belongs to the figures on show, so the units are named by the key they
        // were read with, not by what the field says now.
        setRow(nearest_, static_cast<int>(i),
               {NearLimitText(chosen.nearest[i], chosen.unit, shownUnitKey_)});
    }
}

bool ResultsWindow::showHistory(const std::string& unit) {
    unit_->setText(QString::fromStdString(unit));
    // The last unit's runs go first, so they never stand under the new serial number while its
    // reading runs or after it fails.
    history_->setRows({});
    history_->setNote({});
    if (unit.empty()) {
        return false;
    }
    const std::unique_ptr<StoreTarget> target = storeTarget();
    if (!target) {
        return false;
    }
    if (historyReading_) {
        historyReading_->drop();
    }
    historyWaiting_ = true;
    showWaiting();
    // Only the unit key and the firmware key are used, so the history is not limited to the chosen
    // period or station, and the day passed in makes no difference.
    const ShiftQuery asked = query(QDate::currentDate());
    // The titles are right while the answer is awaited, and showRuns() then needs to set only the
    // rows.
    history_->setColumns(historyColumns(asked.firmwareKey));
    historyReading_ = StoreReading::start<UnitHistory>(
        *target, answerWait_,
        [key = asked.unitKey, firmware = asked.firmwareKey, unit](ShiftReader& reader) {
            return reader.history(key, unit, firmware);
        },
        [this, shown = target->shown](const Reading<UnitHistory>& reading) {
            historyWaiting_ = false;
            showWaiting();
            if (!reading.value) {
                // The headline is shared with the figures, so the next answer to refresh() writes
                // over this error.
                headline_->setText(QString::fromStdString(reading.error));
                emit historyRead(false);
                return;
            }
            showRuns(*reading.value, shown);
            emit historyRead(true);
        });
    return true;
}

void ResultsWindow::showRuns(const UnitHistory& history, const std::string& store) {
    std::vector<std::vector<std::string>> rows;
    for (const HistoryRun& run : history.runs) {
        rows.push_back(historyCells(run));
    }
    history_->setRows(rows);
    // No runs is an answer and not an error: the note then says so and names the store that was
    // asked, and historyRead still reports true.
    history_->setNote(OutsideText(history.runs.empty() ? noSuchUnitText(history, store)
                                                       : historyCountText(history)));
}

} // namespace kestrova
