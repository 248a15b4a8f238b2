#include "app/mainwindow/results_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "report/capability_text.h"
#include "report/html_text.h"
#include "report/shift_charts.h"
#include "report/shift_text.h"
#include "store/shift_reader.h"
#include "store/store_reading.h"
#include "store/store_target.h"
#include "verdict/unit_identity.h"

namespace kestrova {
namespace {

constexpr qint64 kSlowReadingFactor = 10;
constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;

QChartView* chartView(QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 240);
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
    for (std::size_t column = 0; column < cells.size(); ++column) {
        widget->setItem(row, static_cast<int>(column),
                        new QTableWidgetItem(QString::fromStdString(PrintableValue(cells[column]))));
    }
}

void replaceChart(QChartView* view, QChart* chart) {
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

ResultsWindow::ResultsWindow(std::string target, QWidget* parent)
    : QWidget(parent, Qt::Window), target_(std::move(target)), answerWait_(kStoreAnswerWait) {
    setWindowTitle(QStringLiteral("Results"));
    setObjectName(QStringLiteral("ResultsWindow"));
    auto* layout = new QVBoxLayout(this);

    auto* controls = new QHBoxLayout;
    store_ = new QLineEdit(QString::fromStdString(target_), this);
    store_->setPlaceholderText(QStringLiteral("a database file, or postgresql://USER@HOST:PORT/DB"));
    period_ = new QComboBox(this);
    period_->addItems({QStringLiteral("Today"), QStringLiteral("This week"),
                       QStringLiteral("Period")});
    from_ = new QDateEdit(QDate::currentDate(), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {from_, to_}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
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
    controls->addLayout(form);
    layout->addLayout(controls);

    headline_ = new QLabel(this);
    headline_->setTextFormat(Qt::PlainText);
    headline_->setWordWrap(true);
    layout->addWidget(headline_);
    readingStatus_ = new QLabel(this);
    readingStatus_->setTextFormat(Qt::PlainText);
    layout->addWidget(readingStatus_);

    auto* charts = new QGridLayout;
    yieldChart_ = chartView(this);
    paretoChart_ = chartView(this);
    unitTimeChart_ = chartView(this);
    pareto_ = table({QStringLiteral("Step"), QStringLiteral("Failures"), QStringLiteral("Share"),
                     QStringLiteral("Cumulative")},
                    this);
    charts->addWidget(yieldChart_, 0, 0);
    charts->addWidget(paretoChart_, 0, 1);
    // Steps that ended in an error are no failures: listed apart, under the Pareto.
    stepErrors_ = table({QStringLiteral("Step ended in an error"), QStringLiteral("Errors")}, this);
    auto* steps = new QVBoxLayout;
    steps->addWidget(pareto_, 3);
    steps->addWidget(stepErrors_, 1);
    charts->addWidget(unitTimeChart_, 1, 0);
    charts->addLayout(steps, 1, 1);
    layout->addLayout(charts, 1);

    // Measurements: the table on the left, the chosen row's charts beside it.
    QStringList columns;
    for (const std::string& column : CapabilityColumns()) {
        columns << QString::fromStdString(column);
    }
    measurements_ = table(columns, this);
    measurements_->setSelectionBehavior(QAbstractItemView::SelectRows);
    measurements_->setSelectionMode(QAbstractItemView::SingleSelection);
    nearest_ = table({QStringLiteral("Nearest a limit")}, this);
    auto* measured = new QGridLayout;
    auto* tables = new QVBoxLayout;
    tables->addWidget(measurements_, 3);
    tables->addWidget(nearest_, 1);
    histogramChart_ = chartView(this);
    trendChart_ = chartView(this);
    measured->addLayout(tables, 0, 0);
    measured->addWidget(histogramChart_, 0, 1);
    measured->addWidget(trendChart_, 0, 2);
    measured->setColumnStretch(0, 2);
    measured->setColumnStretch(1, 1);
    measured->setColumnStretch(2, 1);
    layout->addLayout(measured, 1);
    connect(measurements_, &QTableWidget::currentCellChanged, this,
            [this](int row) { showMeasurement(row); });

    auto* search = new QHBoxLayout;
    unit_ = new QLineEdit(this);
    unit_->setPlaceholderText(QStringLiteral("a unit's serial number"));
    auto* find = new QPushButton(QStringLiteral("History"), this);
    search->addWidget(new QLabel(QStringLiteral("Unit:"), this));
    search->addWidget(unit_, 1);
    search->addWidget(find);
    layout->addLayout(search);
    history_ = table({QStringLiteral("Started"), QStringLiteral("Station"), QStringLiteral("Port"),
                      QStringLiteral("Verdict"), QStringLiteral("Failing step"),
                      QStringLiteral("Reason")},
                     this);
    history_->setMaximumHeight(160);
    layout->addWidget(history_);
    resize(1200, 1000);

    connect(period_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool days = index == static_cast<int>(Period::Days);
        from_->setEnabled(days);
        to_->setEnabled(days);
        refresh();
    });
    connect(refreshButton_, &QPushButton::clicked, this, [this] { refresh(); });
    connect(store_, &QLineEdit::editingFinished, this, [this] { setTarget(store_->text().toStdString()); });
    connect(station_, &QLineEdit::returnPressed, this, [this] { refresh(); });
    connect(find, &QPushButton::clicked, this, [this] { showHistory(unit_->text().trimmed().toStdString()); });
    connect(unit_, &QLineEdit::returnPressed, this,
            [this] { showHistory(unit_->text().trimmed().toStdString()); });
    timer_.setInterval(refreshMs_);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Never a second reading beside one not yet answered, or one a server still holds.
        if (!isVisible() || figuresWaiting_ || (figuresReading_ && figuresReading_->underWay())) {
            return;
        }
        refresh();
    });
    timer_.start();
}

ResultsWindow::~ResultsWindow() {
    // A reading a hung server holds goes on without the window; its answer is dropped.
    for (const auto& reading : {figuresReading_, historyReading_}) {
        if (reading) {
            reading->drop();
        }
    }
}

void ResultsWindow::setTarget(const std::string& target) {
    target_ = target;
    store_->setText(QString::fromStdString(target));
    refresh();
}

void ResultsWindow::setPeriod(Period period, QDate from, QDate to) {
    if (from.isValid()) {
        from_->setDate(from);
    }
    if (to.isValid()) {
        to_->setDate(to);
    }
    period_->setCurrentIndex(static_cast<int>(period));
}

void ResultsWindow::setStation(const std::string& station) {
    station_->setText(QString::fromStdString(station));
}

void ResultsWindow::setAnswerWait(std::chrono::seconds wait) {
    answerWait_ = wait;
}

void ResultsWindow::setRefreshInterval(int milliseconds) {
    refreshMs_ = milliseconds;
    timer_.setInterval(milliseconds);
}

ShiftQuery ResultsWindow::query(QDate today) const {
    ShiftQuery query;
    QDate from = today;
    QDate to = today;
    switch (static_cast<Period>(period_->currentIndex())) {
    case Period::Today:
        break;
    case Period::ThisWeek:
        from = today.addDays(1 - today.dayOfWeek()); // from Monday
        break;
    case Period::Days:
        from = from_->date();
        to = to_->date();
        break;
    }
    query.fromDay = from.toString(Qt::ISODate).toStdString();
    query.toDay = to.toString(Qt::ISODate).toStdString();
    query.station = station_->text().trimmed().toStdString();
    const std::string key = unitKey_->text().trimmed().toStdString();
    if (!key.empty()) {
        query.unitKey = key;
    }
    return query;
}

std::unique_ptr<StoreTarget> ResultsWindow::storeTarget() {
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
    readingStatus_->setText(figuresWaiting_ || historyWaiting_
                                ? QStringLiteral("Reading the results store...")
                                : QString());
}

bool ResultsWindow::refresh() {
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
    figuresReading_ = StoreReading::start<ShiftFigures>(
        *target, answerWait_,
        [query = query(QDate::currentDate())](ShiftReader& reader) {
            return reader.figures(query);
        },
        [this, took, shown = target->shown](const Reading<ShiftFigures>& reading) {
            figuresWaiting_ = false;
            showWaiting();
            // A long reading (a year of a busy line on a far server) is asked for less often.
            const qint64 next = std::max<qint64>(refreshMs_, took.elapsed() * kSlowReadingFactor);
            timer_.setInterval(static_cast<int>(std::min<qint64>(next, kLongestWaitMs)));
            if (!reading.value) {
                headline_->setText(QString::fromStdString(reading.error));
                emit figuresRead(false);
                return;
            }
            shownTarget_ = shown;
            showFigures(*reading.value);
            emit figuresRead(true);
        });
    return true;
}

void ResultsWindow::showFigures(const ShiftFigures& figures) {
    headline_->setText(QString::fromStdString(shiftHeadline(figures, shownTarget_)).trimmed());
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
    // The row chosen before stays chosen when its set is still there.
    const int before = measurements_->currentRow();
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
    const QSignalBlocker quiet(measurements_);
    measurements_->setCurrentCell(capability_.empty() ? -1 : chosen, 0);
    if (capability_.empty()) {
        replaceChart(histogramChart_, new QChart);
        replaceChart(trendChart_, new QChart);
    }
    showMeasurement(capability_.empty() ? -1 : chosen);
}

void ResultsWindow::showMeasurement(int row) {
    nearest_->setRowCount(0);
    if (row < 0 || static_cast<std::size_t>(row) >= capability_.size()) {
        return;
    }
    const MeasurementCapability& chosen = capability_[static_cast<std::size_t>(row)];
    replaceChart(histogramChart_, histogramChart(chosen));
    replaceChart(trendChart_, measurementTrendChart(chosen));
    nearest_->setRowCount(static_cast<int>(chosen.nearest.size()));
    for (std::size_t i = 0; i < chosen.nearest.size(); ++i) {
        setRow(nearest_, static_cast<int>(i),
               {NearLimitText(chosen.nearest[i], chosen.unit, shownUnitKey_)});
    }
}

bool ResultsWindow::showHistory(const std::string& unit) {
    unit_->setText(QString::fromStdString(unit));
    history_->setRowCount(0);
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
    const std::string key = query(QDate::currentDate()).unitKey;
    historyReading_ = StoreReading::start<UnitHistory>(
        *target, answerWait_,
        [key, unit](ShiftReader& reader) { return reader.history(key, unit); },
        [this](const Reading<UnitHistory>& reading) {
            historyWaiting_ = false;
            showWaiting();
            if (!reading.value) {
                headline_->setText(QString::fromStdString(reading.error));
                emit historyRead(false);
                return;
            }
            const std::vector<HistoryRun>& runs = reading.value->runs;
            history_->setRowCount(static_cast<int>(runs.size()));
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const HistoryRun& run = runs[i];
                setRow(history_, static_cast<int>(i),
                       {run.started, run.station, run.port, UnitVerdictWord(run.verdict), run.step,
                         run.reason});
            }
            emit historyRead(true);
        });
    return true;
}

} // namespace kestrova
