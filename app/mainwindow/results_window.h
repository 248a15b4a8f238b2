#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/results_periods.h"
#include "state/shift_settings.h"
#include "store/shift_figures.h"
#include "store/store_target.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTabWidget;

// Results: the shift's figures and charts from a results store, for a period (results_periods.h)
// of local days, every station or one; its tables per station and firmware and the units to
// repair; a unit's history by its serial number, filling the window's lower part. Read again
// every few seconds while it shows, so a station writing into the store is followed. Every
// reading runs on a thread of its own (store/store_reading.h): the program goes on meanwhile,
// the window says it is reading, and a server that does not answer within the wait is said in
// the headline.
namespace kestrova {

class ResultsTableSection;
class StoreReading;

class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    // This and the last shift are the line's ([Line] Shifts, in its zone): setShifts.
    using Period = ResultsPeriodKind;

    explicit ResultsWindow(std::string target, QWidget* parent = nullptr);
    ~ResultsWindow() override;

    void setTarget(const std::string& target);
    // `from` and `to` set the date pickers (used by Period::Days) when valid.
    void setPeriod(Period period, QDate from = {}, QDate to = {});
    void setStation(const std::string& station);
    // The line's shifts and zone, from the settings file; what they get wrong is said once,
    // under the period.
    void setShifts(const ShiftSettings& line);
    // Starts reading the figures again (a reading under way is dropped); false, said in the
    // headline, when no store is named or its name is wrong. figuresRead tells the end.
    bool refresh();
    // Starts listing the unit's runs; false when there is no unit or no store to ask.
    // historyRead tells the end.
    bool showHistory(const std::string& unit);
    void setRefreshInterval(int milliseconds);
    // How long a reading waits for the store before the headline says it did not answer.
    void setAnswerWait(std::chrono::seconds wait);
    // Shows the tab of the tables per station and firmware and the units to repair (else the
    // charts').
    void showTables(bool tables);

    // The query the controls make; `today` is the day it counts from (the line's local day;
    // the store keeps UTC times), `now` the instant this and the last shift count from.
    ShiftQuery query(QDate today, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    QLabel* settingsNote() const { return settingsNote_; }

    QLabel* headline() const { return headline_; }
    // Says a reading is under way; empty otherwise.
    QLabel* readingStatus() const { return readingStatus_; }
    QTableWidget* paretoTable() const { return pareto_; }
    QTableWidget* stepErrorsTable() const { return stepErrors_; }
    QTableWidget* historyTable() const;
    QTableWidget* repairTable() const;
    QTableWidget* stationTable() const;
    QTableWidget* firmwareTable() const;
    ResultsTableSection* historySection() const { return history_; }
    ResultsTableSection* repairSection() const { return repair_; }
    QChartView* yieldChart() const { return yieldChart_; }
    QChartView* paretoChartView() const { return paretoChart_; }
    QChartView* unitTimeChartView() const { return unitTimeChart_; }
    // The measurements: a row per measurement and limit set; the chosen row's histogram, its
    // days and its units nearest a limit.
    QTableWidget* measurementsTable() const { return measurements_; }
    QTableWidget* nearestTable() const { return nearest_; }
    QChartView* histogramChartView() const { return histogramChart_; }
    QChartView* measurementTrendChartView() const { return trendChart_; }

signals:
    // A reading has ended: true when its figures or runs are shown, false when the headline
    // says why not.
    void figuresRead(bool shown);
    void historyRead(bool shown);

private:
    QWidget* makeCharts();
    QWidget* makeTables();
    QWidget* makeMeasurements();
    QWidget* makeHistory();
    void showFigures(const ShiftFigures& figures);
    // `store` names the store the runs were read from.
    void showRuns(const UnitHistory& history, const std::string& store);
    void showMeasurement(int row);
    // The store to read, or nullptr with the reason in the headline.
    std::unique_ptr<StoreTarget> storeTarget();
    void showWaiting();

    std::string target_;
    std::string shownTarget_; // as the last answer's store is named, without a password
    std::shared_ptr<StoreReading> figuresReading_;
    std::shared_ptr<StoreReading> historyReading_;
    bool figuresWaiting_ = false;
    bool historyWaiting_ = false;
    std::chrono::seconds answerWait_;
    QLineEdit* store_ = nullptr;
    QComboBox* period_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* unitKey_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QLabel* settingsNote_ = nullptr;
    ShiftSettings shifts_;
    QLabel* headline_ = nullptr;
    QLabel* readingStatus_ = nullptr;
    QTabWidget* figures_ = nullptr;
    QChartView* yieldChart_ = nullptr;
    QChartView* paretoChart_ = nullptr;
    QChartView* unitTimeChart_ = nullptr;
    QTableWidget* pareto_ = nullptr;
    QTableWidget* stepErrors_ = nullptr;
    ResultsTableSection* stations_ = nullptr;
    ResultsTableSection* firmware_ = nullptr;
    ResultsTableSection* repair_ = nullptr;
    QTableWidget* measurements_ = nullptr;
    QTableWidget* nearest_ = nullptr;
    QChartView* histogramChart_ = nullptr;
    QChartView* trendChart_ = nullptr;
    std::vector<MeasurementCapability> capability_; // the rows of measurements_
    std::string shownUnitKey_ = "serial";           // of the figures shown
    QLineEdit* unit_ = nullptr;
    ResultsTableSection* history_ = nullptr;
    QTimer timer_;
    int refreshMs_ = 5000; // between readings while it shows
};

} // namespace kestrova
