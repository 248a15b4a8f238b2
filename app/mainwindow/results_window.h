#pragma once

#include <QDate>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "store/shift_figures.h"
#include "store/store_target.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Results: the shift's figures and charts from a results store, for today, this week or a
// period, every station or one; a unit's history by its serial number. Read again every few
// seconds while it shows, so a station writing into the store is followed. Every reading runs
// on a thread of its own (store/store_reading.h): the program goes on meanwhile, the window
// says it is reading, and a server that does not answer within the wait is said in the
// headline.
namespace kestrova {

class StoreReading;

class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    enum class Period { Today, ThisWeek, Days };

    explicit ResultsWindow(std::string target, QWidget* parent = nullptr);
    ~ResultsWindow() override;

    void setTarget(const std::string& target);
    void setPeriod(Period period, QDate from = {}, QDate to = {});
    void setStation(const std::string& station);
    // Starts reading the figures again (a reading under way is dropped); false, said in the
    // headline, when no store is named or its name is wrong. figuresRead tells the end.
    bool refresh();
    // Starts listing the unit's runs; false when there is no unit or no store to ask.
    // historyRead tells the end.
    bool showHistory(const std::string& unit);
    void setRefreshInterval(int milliseconds);
    // How long a reading waits for the store before the headline says it did not answer.
    void setAnswerWait(std::chrono::seconds wait);

    // The query the controls make; `today` is the day it counts from (the line's local day;
    // the store keeps UTC times).
    ShiftQuery query(QDate today) const;

    QLabel* headline() const { return headline_; }
    // Says a reading is under way; empty otherwise.
    QLabel* readingStatus() const { return readingStatus_; }
    QTableWidget* paretoTable() const { return pareto_; }
    QTableWidget* stepErrorsTable() const { return stepErrors_; }
    QTableWidget* historyTable() const { return history_; }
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
    void showFigures(const ShiftFigures& figures);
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
    QLabel* headline_ = nullptr;
    QLabel* readingStatus_ = nullptr;
    QChartView* yieldChart_ = nullptr;
    QChartView* paretoChart_ = nullptr;
    QChartView* unitTimeChart_ = nullptr;
    QTableWidget* pareto_ = nullptr;
    QTableWidget* stepErrors_ = nullptr;
    QTableWidget* measurements_ = nullptr;
    QTableWidget* nearest_ = nullptr;
    QChartView* histogramChart_ = nullptr;
    QChartView* trendChart_ = nullptr;
    std::vector<MeasurementCapability> capability_; // the rows of measurements_
    std::string shownUnitKey_ = "serial";           // of the figures shown
    QLineEdit* unit_ = nullptr;
    QTableWidget* history_ = nullptr;
    QTimer timer_;
    int refreshMs_ = 5000; // between readings while it shows
};

} // namespace kestrova
