#pragma once

#include <QDate>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/prompts.h"
#include "runner/port_target.h"
#include "station/results_target.h"
#include "station/station_day.h"
#include "station/unit_reason.h"
#include "verdict/unit_verdict.h"

class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

// Misc > Station...: a test station in a window of its own. Pick a script and several ports
// (every port the settings know: the interface dialog's list, [PortMap], [Station] Ports, one
// typed in; a fixture can be ticked before its device exists), Start: one tile per ticked
// port, all of them in the window whatever its size; each unit plugged in is tested by
// itself, its verdict shown large on its tile, and the next unit starts when it is plugged
// in. Questions open one at a time on the asking tile. The port the main window holds is
// shown as such and never taken. Closing the window with a unit under test asks first. The
// main window goes on as before.
namespace kestrova {

class EvenGridLayout;
class StationCore;
class StationQuestions;
class StationTile;
class ResultsWindow;

struct StationEnvironment {
    Prompts& prompts;
    // The interface dialog's entries ("COM3->(physical port)" ...), read when the window opens.
    std::function<std::vector<std::string>()> portEntries;
    // The number of the port the main window holds open, if any.
    std::function<std::optional<int>()> heldPort;
    // Port map, line settings and framing mode, as the main window has them.
    PortConfig portConfig;
    // Where the station's choices are kept ([Station] section); empty: not kept.
    std::string iniFileName;
    // Where the script dialog starts.
    std::string folder;
};

class StationWindow : public QWidget {
    Q_OBJECT

public:
    explicit StationWindow(StationEnvironment environment, QWidget* parent = nullptr);
    ~StationWindow() override;

    // Reads the port list again and marks the held port. A ticked port the system does not
    // list now stays ticked ("no device"): a fixture set up ahead. While the window is shown
    // this is done by itself every kRefreshMs, and by the Rescan button.
    void refreshPorts();
    // Starts the station on the ticked ports; false (the operator is told why) when the
    // script has errors, no port is ticked, or the results store cannot be used.
    bool start();
    // Ends every unit under test as an error and lets the ports go. The verdicts of units
    // finished and still plugged stay on their tiles over the next Start.
    void stop();
    // With a unit under test, asks the operator whether to stop it; true (and stopped as Stop
    // does) when the window may close, false when the operator keeps testing.
    bool mayClose();
    bool running() const { return station_ != nullptr; }

    void setScriptPath(const std::string& path);
    // Ticks (or unticks) the entry of port `number`; false when there is none to tick.
    bool tickPort(int number, bool ticked = true);
    // Lists and ticks the port `typed` names: "COM45", or a device path the port map or the
    // system's naming gives a number; false (said) when it names none.
    bool addPort(const std::string& typed);
    void setResultsTarget(const std::string& target);
    // Who runs the units from the next Start; Start asks for a name while there is none.
    void setOperatorName(const std::string& name);
    // [Station] Name of the settings file, else the host name.
    std::string stationName() const;

    const std::vector<StationTile*>& tiles() const { return tiles_; }
    QListWidget* portList() const { return portList_; }
    // The day's units at this station (the line's local day): from the results store and
    // this session, or without a store from this window's sessions.
    QLabel* dayLabel() const { return day_; }
    QLineEdit* operatorEdit() const { return operator_; }
    // What the results store said: its failure, and at the end the rows kept.
    QLabel* storeLabel() const { return storeStatus_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* rescanButton() const { return rescan_; }
    QPushButton* resultsButton() const { return resultsButton_; }
    QLineEdit* addPortEdit() const { return addPort_; }
    // What the window says of scans ("fixture COM41: scan its unit's label").
    QLabel* scanLabel() const { return scanStatus_; }
    StationQuestions& questions() { return *questions_; }
    // The Results window over this station's results store, opened and brought to the front.
    ResultsWindow& showResults();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keys no field took (a scanner typing while no value is asked) are kept for the next one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void browse();
    void keepChoices();
    // Ticks port `number` though the system does not list it now.
    void tickAbsentPort(int number);
    void loadChoices();
    void showRunning();
    void clearTiles();
    void placeTiles();
    StationTile* tileOf(int port) const;
    // Takes the "not stored yet" marks off the tiles once nothing waits in the spool.
    void showStored();
    void showWaiting(StationTile* tile, int number);
    bool listed(int number) const;

    StationEnvironment env_;
    std::unique_ptr<ResultsSink> sink_;
    std::unique_ptr<StationCore> station_;
    std::vector<StationTile*> tiles_;
    // The tile of each of the station's ports, by the station's index.
    std::vector<StationTile*> portTiles_;
    // The port number of each of them.
    std::vector<int> portNumbers_;
    // The port numbers the system lists now.
    std::vector<int> listed_;
    // The ports whose unit had finished and was still plugged when the station stopped: kept,
    // not tested again, at the next Start.
    std::vector<int> finishedPlugged_;
    // What each port's tile showed when its unit finished, by port number: shown again on the
    // new tile at the next Start while the unit stays plugged.
    struct ShownVerdict {
        UnitVerdict verdict = UnitVerdict::Running;
        UnitReason reason;
        QString identity;
    };
    std::map<int, ShownVerdict> shownVerdicts_;
    // Ports typed in (addPort), listed whether the system lists them or not.
    std::vector<int> typedPorts_;
    // What the list was last built from.
    bool listedShown_ = false;
    std::vector<std::string> shownEntries_;
    std::optional<int> shownHeld_;
    QTimer refreshTimer_;
    std::uint64_t units_ = 0;
    // The day as the last station left it, for the next Start without a store.
    std::optional<StationDay> lastDay_;
    std::string lastDayName_;
    // [Station] MaxRetests: a unit that failed this often goes to repair (0: no limit).
    std::uint64_t maxRetests_ = 0;

    QLineEdit* script_ = nullptr;
    QPushButton* browse_ = nullptr;
    QListWidget* portList_ = nullptr;
    QFormLayout* form_ = nullptr;
    QLayout* portsRow_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QLineEdit* addPort_ = nullptr;
    QPushButton* addPortButton_ = nullptr;
    QLabel* scanStatus_ = nullptr;
    StationQuestions* questions_ = nullptr;
    QLineEdit* results_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* resultsButton_ = nullptr;
    std::unique_ptr<ResultsWindow> resultsWindow_;
    QWidget* tileArea_ = nullptr;
    EvenGridLayout* tileGrid_ = nullptr;
    QLabel* day_ = nullptr;
    QLabel* storeStatus_ = nullptr;
};

// How often a shown station window reads the port list again.
inline constexpr int kRefreshMs = 2000;
// Tiles side by side before a second row begins.
inline constexpr int kTileColumns = 4;

// Where tile `index` of `count` goes: rows of at most kTileColumns, as even as they come.
struct TilePlace {
    int row = 0;
    int column = 0;
};
TilePlace PlaceOfTile(int index, int count);

// The port number an entry of the interface dialog's list names ("COM3->..." gives 3).
std::optional<int> PortNumberOfEntry(const std::string& entry);

} // namespace kestrova
