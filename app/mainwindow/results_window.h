#pragma once

#include <QDate>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "store/shift_figures.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Results: the shift's figures and charts from a results store, for today, this week or a
// period, every station or one; a unit's history by its serial number. Read again every few
// seconds while it shows, so a station writing into the store is followed.
namespace kestrova {

class ShiftReader;

class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    enum class Period { Today, ThisWeek, Days };

    explicit ResultsWindow(std::string target, QWidget* parent = nullptr);
    ~ResultsWindow() override;

    void setTarget(const std::string& target);
    void setPeriod(Period period, QDate from = {}, QDate to = {});
    void setStation(const std::string& station);
    // Reads the figures again; false (said in the headline) when the store cannot be read.
    bool refresh();
    // Lists the unit's runs; false when the store cannot be read.
    bool showHistory(const std::string& unit);
    void setRefreshInterval(int milliseconds);

    // The query the controls make; `today` is the day it counts from (a UTC day, as the
    // store keeps its times).
    ShiftQuery query(QDate today) const;

    QLabel* headline() const { return headline_; }
    QTableWidget* paretoTable() const { return pareto_; }
    QTableWidget* stepErrorsTable() const { return stepErrors_; }
    QTableWidget* historyTable() const { return history_; }
    QChartView* yieldChart() const { return yieldChart_; }
    QChartView* paretoChartView() const { return paretoChart_; }
    QChartView* unitTimeChartView() const { return unitTimeChart_; }

private:
    void showFigures(const ShiftFigures& figures);
    bool ensureReader();

    std::string target_;
    std::unique_ptr<ShiftReader> reader_;
    std::string readerTarget_;
    QLineEdit* store_ = nullptr;
    QComboBox* period_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* unitKey_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QLabel* headline_ = nullptr;
    QChartView* yieldChart_ = nullptr;
    QChartView* paretoChart_ = nullptr;
    QChartView* unitTimeChart_ = nullptr;
    QTableWidget* pareto_ = nullptr;
    QTableWidget* stepErrors_ = nullptr;
    QLineEdit* unit_ = nullptr;
    QTableWidget* history_ = nullptr;
    QTimer timer_;
    int refreshMs_ = 5000; // between readings while it shows
};

} // namespace kestrova
