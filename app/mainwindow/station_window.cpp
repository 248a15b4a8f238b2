/*
 * Collects the script, ports, results target and operator, runs a StationCore with them, and shows
 * its signals on one tile for each ticked port. start() checks the choices, opens the results
 * sink, builds the tiles, connects the signals and only then starts the station; stop() ends it
 * and keeps the unit number, the day and the finished units still plugged for the next start.
 * portTiles_ and portNumbers_ run in parallel and are indexed by the station's port index, while
 * tiles_ also holds tiles the station does not use. A timer keeps the port list up to date, and
 * questions and scanned keys go through StationQuestions.
 */
#include "app/mainwindow/station_window.h"
#include "app/mainwindow/results_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/mainwindow/even_grid_layout.h"
#include "app/mainwindow/outside_text.h"
#include "app/mainwindow/script_errors_text.h"
#include "app/mainwindow/station_questions.h"
#include "app/mainwindow/station_tile.h"
#include "link/port_numbering.h"
#include "runner/script_digest.h"
#include "station/station_core.h"
#include "station/station_opening.h"
#include "runner/station_name.h"
#include "runner/device_run.h"
#include "state/profile_file.h"
#include "state/shift_settings.h"

namespace kestrova {

namespace {

constexpr const char* kSection = "Station";
// The port's number is kept on its list row under this role. Rows are found by it, as the row's
// text carries additions such as "(no device)".
constexpr int kPortRole = Qt::UserRole;

bool contains(const std::vector<int>& numbers, int number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Case and outer spaces do not matter; other text, the empty one included, counts as no.
bool yes(const std::string& text) {
    const QString value = QString::fromStdString(text).trimmed().toLower();
    return value == "1" || value == "yes" || value == "true" || value == "on";
}

// Reads back the list keepChoices() writes; pieces that name no port are dropped. For "COM3,COM7"
// the pieces start at 0 and 5, then pos becomes 10, past the size of 9, and the loop ends.
std::vector<int> numbersFromText(const std::string& text) {
    std::vector<int> numbers;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (const std::optional<int> number = PortNumberFromName(text.substr(pos, end - pos))) {
            numbers.push_back(*number);
        }
        pos = end + 1;
    }
    return numbers;
}

} // namespace

// Takes the fewest rows that kTileColumns allows, then only as many columns as those rows need. If
// kTileColumns were 4, 5 tiles would give 2 rows and 3 columns, and index 4 would land in row 1,
// column 1. The guard also keeps a count of 0 from dividing by zero rows.
TilePlace PlaceOfTile(int index, int count) {
    if (count <= 0 || index < 0) {
        return {};
    }
    const int rows = (count + kTileColumns - 1) / kTileColumns;
    const int columns = (count + rows - 1) / rows;
    return {index / columns, index % columns};
}

// An entry may carry its target after an arrow: of "COM5->ttyUSB0" only "COM5" is read as the
// port's name.
std::optional<int> PortNumberOfEntry(const std::string& entry) {
    const std::size_t arrow = entry.find("->");
    return PortNumberFromName(arrow == std::string::npos ? entry : entry.substr(0, arrow));
}

StationWindow::StationWindow(StationEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), env_(std::move(environment)) {
    setWindowTitle(QStringLiteral("Station"));
    setObjectName(QStringLiteral("StationWindow"));
    // Lets the window itself take the focus, which start() gives it so that a scanner's keys reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form_ = form;
    auto* scriptRow = new QHBoxLayout;
    script_ = new QLineEdit(this);
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    scriptRow->addWidget(script_);
    scriptRow->addWidget(browse_);
    form->addRow(QStringLiteral("Script:"), scriptRow);
    portList_ = new QListWidget(this);
    portList_->setMaximumHeight(120);
    rescan_ = new QPushButton(QStringLiteral("Rescan"), this);
    auto* portsRow = new QHBoxLayout;
    auto* portButtons = new QVBoxLayout;
    portButtons->addWidget(rescan_);
    addPort_ = new QLineEdit(this);
    addPort_->setPlaceholderText(QStringLiteral("COM45 or a device path"));
    addPortButton_ = new QPushButton(QStringLiteral("Add port"), this);
    portButtons->addWidget(addPort_);
    portButtons->addWidget(addPortButton_);
    portButtons->addStretch();
    portsRow->addWidget(portList_, 1);
    portsRow->addLayout(portButtons);
    form->addRow(QStringLiteral("Ports:"), portsRow);
    // Kept, with form_, so that showRunning() can hide the whole row while the station runs.
    portsRow_ = portsRow;
    results_ = new QLineEdit(this);
    results_->setPlaceholderText(
        QStringLiteral("none, a database file, or postgresql://USER@HOST:PORT/DB"));
    form->addRow(QStringLiteral("Results:"), results_);
    operator_ = new QLineEdit(this);
    operator_->setPlaceholderText(QStringLiteral("who is testing"));
    form->addRow(QStringLiteral("Operator:"), operator_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    resultsButton_ = new QPushButton(QStringLiteral("Results..."), this);
    buttons->addWidget(resultsButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    day_ = new QLabel(this);
    day_->setTextFormat(Qt::PlainText);
    layout->addWidget(day_);
    storeStatus_ = new QLabel(this);
    storeStatus_->setWordWrap(true);
    storeStatus_->setTextFormat(Qt::PlainText);
    layout->addWidget(storeStatus_);
    scanStatus_ = PlainLabel(this);
    layout->addWidget(scanStatus_);
    // No scroll bar: every tile is in sight, each given an even share of the room.
    tileArea_ = new QWidget(this);
    // The layout asks for each tile's cell with the present count, so the grid reshapes itself as
    // tiles are added.
    tileGrid_ = new EvenGridLayout(tileArea_, [](int index, int count) {
        const TilePlace place = PlaceOfTile(index, count);
        return EvenGridLayout::Cell{place.row, place.column};
    });
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tileArea_, 1);
    questions_ = new StationQuestions(this);
    connect(questions_, &StationQuestions::said, scanStatus_, &QLabel::setText);
    resize(900, 600);

    connect(browse_, &QPushButton::clicked, this, &StationWindow::browse);
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(stopButton_, &QPushButton::clicked, this, &StationWindow::stop);
    connect(rescan_, &QPushButton::clicked, this, &StationWindow::refreshPorts);
    // The field is emptied only when the port was ticked; a mistyped name stays to be corrected.
    const auto addTyped = [this] {
        if (addPort(addPort_->text().toStdString())) {
            addPort_->clear();
        }
    };
    connect(addPortButton_, &QPushButton::clicked, this, addTyped);
    connect(addPort_, &QLineEdit::returnPressed, this, addTyped);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        // The timer runs on while the window is hidden, but the ports are not read then.
        if (isVisible()) {
            refreshPorts(); // ports come and go as fixtures are plugged
        }
    });
    refreshTimer_.start();
    connect(resultsButton_, &QPushButton::clicked, this, [this] { showResults(); });
    day_->setText(QString::fromStdString(StationDayText(UnitTally{})));
    // The order matters: loadChoices() ticks rows that refreshPorts() has to have listed first,
    // and showRunning() then sets the buttons for a station not yet started.
    refreshPorts();
    loadChoices();
    showRunning();
}

// Ends a running station and closes the sink while the window's labels and tiles still exist,
// since both report to them.
StationWindow::~StationWindow() {
    stop();
}

// The results window is made at the first call and kept. Later calls give it the target now typed,
// but an empty field leaves it on the one it had. The shifts are read from the settings only when
// it is made.
ResultsWindow& StationWindow::showResults() {
    const std::string target = results_->text().trimmed().toStdString();
    if (!resultsWindow_) {
        resultsWindow_ = std::make_unique<ResultsWindow>(target);
        if (!env_.iniFileName.empty()) {
            resultsWindow_->setShifts(readShiftSettings(
                ProfileFile(std::filesystem::u8path(env_.iniFileName)).read()));
        }
    } else if (!target.empty()) {
        resultsWindow_->setTarget(target);
    }
    resultsWindow_->show();
    resultsWindow_->raise();
    resultsWindow_->refresh();
    return *resultsWindow_;
}

// Rebuilds the list from the ports with a device, then adds the known ones without. Ticks are
// carried over by port number, as the rows themselves are replaced.
void StationWindow::refreshPorts() {
    std::vector<std::string> entries =
        env_.portEntries ? env_.portEntries() : std::vector<std::string>{};
    const std::optional<int> held = env_.heldPort ? env_.heldPort() : std::nullopt;
    // Read again every few seconds: the list is rebuilt only when something changed, so a
    // tick being made or the list's scroll position is not disturbed.
    if (listedShown_ && entries == shownEntries_ && held == shownHeld_) {
        return;
    }
    listedShown_ = true;
    shownEntries_ = entries;
    shownHeld_ = held;
    // Gathered before clear(), which deletes the rows and their ticks with them.
    std::vector<int> ticked;
    for (int k = 0; k < portList_->count(); ++k) {
        if (portList_->item(k)->checkState() == Qt::Checked) {
            ticked.push_back(portList_->item(k)->data(kPortRole).toInt());
        }
    }
    const auto isTicked = [&ticked](int number) {
        return std::find(ticked.begin(), ticked.end(), number) != ticked.end();
    };
    portList_->clear();
    listed_.clear();
    for (const std::string& entry : entries) {
        const std::optional<int> number = PortNumberOfEntry(entry);
        if (!number) {
            continue;
        }
        listed_.push_back(*number);
        const bool isHeld = held && *held == *number;
        auto* item = new QListWidgetItem(
            QString::fromStdString(entry + (isHeld ? "  (held by the main window)" : "")),
            portList_);
        item->setData(kPortRole, *number);
        // Without ItemIsEnabled the row can be ticked neither by hand nor by tickPort(), and a
        // tick it had is dropped below.
        item->setFlags(isHeld ? Qt::ItemIsUserCheckable
                              : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(isTicked(*number) && !isHeld ? Qt::Checked : Qt::Unchecked);
    }
    // Every other port the settings know, and a fixture's port ticked while nothing is
    // plugged there: listed, to be ticked before its device exists.
    std::vector<int> known;
    // Settings, typed ports and ticked ports may name the same number, so they are sorted and made
    // unique: a port both mapped and typed gets one row.
    for (const auto& [number, target] : env_.portConfig.portMap) {
        known.push_back(number);
    }
    known.insert(known.end(), typedPorts_.begin(), typedPorts_.end());
    known.insert(known.end(), ticked.begin(), ticked.end());
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    for (const int number : known) {
        // Already has a row from the first loop, with its device.
        if (listed(number)) {
            continue;
        }
        auto* item = new QListWidgetItem(
            QString::fromStdString(PortNameFor(number) + "  (no device)"), portList_);
        item->setData(kPortRole, number);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(isTicked(number) ? Qt::Checked : Qt::Unchecked);
    }
    // The list may have changed under a running station, so tiles still waiting are told again
    // whether a device is there. Tiles with a unit under test or a kept one are passed over.
    for (std::size_t k = 0; k < portTiles_.size() && k < portNumbers_.size(); ++k) {
        if (portTiles_[k]->isWaiting()) {
            showWaiting(portTiles_[k], portNumbers_[k]);
        }
    }
}

// True for a port that had a device entry at the last rebuild; a "(no device)" row does not count.
bool StationWindow::listed(int number) const {
    return std::find(listed_.begin(), listed_.end(), number) != listed_.end();
}

void StationWindow::showWaiting(StationTile* tile, int number) {
    if (listed(number)) {
        tile->showWaiting();
    } else {
        tile->showNoDevice();
    }
}

void StationWindow::setScriptPath(const std::string& path) {
    script_->setText(QString::fromStdString(path));
}

void StationWindow::setResultsTarget(const std::string& target) {
    results_->setText(QString::fromStdString(target));
}

void StationWindow::setOperatorName(const std::string& name) {
    operator_->setText(QString::fromStdString(name));
}

std::string StationWindow::stationName() const {
    return StationName({}, StationNameInSettings(env_.iniFileName),
                       QSysInfo::machineHostName().toStdString());
}

// False when the port has no row, or when its row is held by the main window and so not enabled.
bool StationWindow::tickPort(int number, bool ticked) {
    for (int k = 0; k < portList_->count(); ++k) {
        QListWidgetItem* item = portList_->item(k);
        if (item->data(kPortRole).toInt() == number && (item->flags() & Qt::ItemIsEnabled)) {
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

// Tries the text as a port name, then as a target in the port map, then as a device the system
// numbers. Empty text skips the last two and ends in the message. The result is tickPort()'s, so a
// port that is held gives false though its name was understood.
bool StationWindow::addPort(const std::string& typed) {
    const std::string text = QString::fromStdString(typed).trimmed().toStdString();
    std::optional<int> number = PortNumberFromName(text);
    if (!number && !text.empty()) {
        // The loop runs to the end: if two ports map to this target, the last one is taken.
        for (const auto& [mapped, target] : env_.portConfig.portMap) {
            if (target == text) {
                number = mapped;
            }
        }
    }
    if (!number && !text.empty()) {
        number = SystemPortNaming().portForDevice(text);
    }
    if (!number) {
        env_.prompts.message(
            "\"" + text + "\" names no port: type COM and its number, or a device path the "
            "settings map ([PortMap]) or the system numbers.",
            "", PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    // Remembered for as long as the window lives, so the port keeps its row even when it is
    // unticked and has no device.
    if (!contains(typedPorts_, *number)) {
        typedPorts_.push_back(*number);
    }
    // The entries themselves have not changed, so without this refreshPorts() would return early
    // and the new port would get no row to tick.
    listedShown_ = false;
    refreshPorts();
    return tickPort(*number);
}

// Puts in a ticked row without text, just to carry the number. The next refreshPorts() picks the
// tick up and replaces the row with a named one, so a refresh has to follow, as in loadChoices().
void StationWindow::tickAbsentPort(int number) {
    for (int k = 0; k < portList_->count(); ++k) {
        if (portList_->item(k)->data(kPortRole).toInt() == number) {
            return; // listed (or held): ticked as any other, or not at all
        }
    }
    auto* item = new QListWidgetItem(QString(), portList_);
    item->setData(kPortRole, number);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Checked);
    listedShown_ = false; // named by the next refresh
}

void StationWindow::browse() {
    FileDialogRequest request;
    request.title = "Station Script";
    request.folder = env_.folder;
    request.filter = "Test scripts and command sets (*.txt)|*.txt|All files (*.*)|*.*";
    request.fileName = script_->text().toStdString();
    // No path back from the dialog leaves the script field as it was.
    if (const std::optional<std::string> path = env_.prompts.openFileName(request)) {
        setScriptPath(*path);
    }
}

// Reads the settings once, at construction. A key that is absent leaves its field or setting
// unchanged.
void StationWindow::loadChoices() {
    if (env_.iniFileName.empty()) {
        return;
    }
    const ProfileText profile = ProfileFile(std::filesystem::u8path(env_.iniFileName)).read();
    if (const auto script = profile.get(kSection, "Script")) {
        setScriptPath(*script);
    }
    if (const auto results = profile.get(kSection, "Results")) {
        setResultsTarget(*results);
    }
    if (const auto ports = profile.get(kSection, "Ports")) {
        for (const int number : numbersFromText(*ports)) {
            if (!tickPort(number)) {
                tickAbsentPort(number); // a fixture set up ahead, not plugged now
            }
        }
        refreshPorts();
    }
    if (const auto first = profile.get(kSection, "ScanFixtureFirst")) {
        questions_->setFixtureFirst(yes(*first));
    }
    if (const auto limit = profile.get(kSection, "MaxRetests")) {
        bool ok = false;
        const qulonglong value = QString::fromStdString(*limit).trimmed().toULongLong(&ok);
        // Text that is not a whole number counts as 0: " 3 " gives 3, "three" gives 0.
        maxRetests_ = ok ? value : 0;
    }
}

// Called from start() once the choices were accepted, so a refused start does not change the
// settings. The operator's name is not among what is kept.
void StationWindow::keepChoices() {
    if (env_.iniFileName.empty()) {
        return;
    }
    // The ticked ports, plugged or not.
    std::string ports;
    for (int k = 0; k < portList_->count(); ++k) {
        const QListWidgetItem* item = portList_->item(k);
        if (item->checkState() == Qt::Checked) {
            // Port names joined by commas, such as "COM3,COM7", the form numbersFromText() splits
            // again.
            ports += (ports.empty() ? "" : ",") + PortNameFor(item->data(kPortRole).toInt());
        }
    }
    const std::string script = script_->text().toStdString();
    const std::string results = results_->text().toStdString();
    ProfileFile(std::filesystem::u8path(env_.iniFileName)).update([&](ProfileText& profile) {
        return profile.set(kSection, "Script", script) && profile.set(kSection, "Ports", ports) &&
               profile.set(kSection, "Results", results);
    });
}

// The checks come first, from the script to the results sink, and each refusal returns before
// clearTiles(): the tiles of the last run stay in sight until a new one really begins.
bool StationWindow::start() {
    if (running()) {
        return false;
    }
    // Brings the held port up to date before the ticks are read, so a port the main window has
    // taken since the last refresh is not tested.
    refreshPorts();
    const std::string path = script_->text().toStdString();
    ScriptParse parsed = ReadScriptFile(path, ScriptStart{env_.portConfig.headerMode, false});
    if (!parsed.script) {
        env_.prompts.message(
            ScriptErrorsMessage("The station cannot start, the script has errors:", parsed.errors),
            "", PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    std::vector<int> numbers;
    for (int k = 0; k < portList_->count(); ++k) {
        const QListWidgetItem* item = portList_->item(k);
        if (item->checkState() == Qt::Checked && (item->flags() & Qt::ItemIsEnabled)) {
            numbers.push_back(item->data(kPortRole).toInt());
        }
    }
    if (numbers.empty()) {
        env_.prompts.message("Tick the ports the station is to test.", "", PromptButtons::Ok,
                             PromptIcon::Exclamation);
        return false;
    }
    // Every unit is stored and reported with who tested it.
    const std::string operatorName = OperatorName(operator_->text().toStdString());
    if (operatorName.empty()) {
        env_.prompts.message("Type the operator's name to start the station.", "",
                             PromptButtons::Ok, PromptIcon::Exclamation);
        operator_->setFocus();
        return false;
    }
    UnitStart base;
    base.station = stationName();
    base.operatorName = operatorName;
    const std::string target = results_->text().trimmed().toStdString();
    if (!target.empty()) {
        std::string error;
        // Emptied before the sink opens: stop() puts whatever stands here under its report as this
        // run's failure.
        storeStatus_->clear();
        sink_ = OpenResultsSink(
            target, error,
            [this](const std::string& message) {
                // A message may mean trouble or that storing goes on again, so the text is shown
                // either way and showStored() asks the sink which it is.
                storeStatus_->setText(QString::fromStdString(message));
                showStored();
            },
            this, base.station);
        if (!sink_) {
            env_.prompts.message("The station cannot start: " + error, "", PromptButtons::Ok,
                                 PromptIcon::Exclamation);
            return false;
        }
    }
    base.scriptName = parsed.script->fileName;
    base.scriptHash = FileSha256(path);

    // clearTiles() deletes the tiles portTiles_ points to as well, so both parallel lists are
    // emptied with it.
    clearTiles();
    portTiles_.clear();
    portNumbers_.clear();
    // The station gets a plain pointer to the sink, which sink_ owns; the sink therefore has to
    // outlive the station, and stop() releases them in that order.
    station_ = OpenStation({*parsed.script, RunOptions{}, base, sink_.get(), target, maxRetests_});
    if (sink_) {
        connect(station_.get(), &StationCore::unitHeld, this,
                [this](int, const std::string& why) {
                    storeStatus_->setText(QString::fromStdString(why));
                });
    }
    // Unit numbers run on over Stop and Start: units_ holds the last number of the run before.
    station_->setLastUnitNumber(units_);
    if (lastDay_) {
        station_->continueDay(*lastDay_, lastDayName_); // without a store, the window's own day
    }
    // A tile for each ticked port and no other: the port the main window holds cannot be
    // ticked and takes no room.
    for (int k = 0; k < portList_->count(); ++k) {
        const int number = portList_->item(k)->data(kPortRole).toInt();
        if (!contains(numbers, number)) {
            continue;
        }
        const std::string name = PortNameFor(number);
        auto* tile = new StationTile(name, tileArea_);
        tiles_.push_back(tile);
        // An unusable port gets a tile but no place in portTiles_, since the station is not given
        // the port. With COM3 unusable and COM5 and COM7 usable there are three tiles, but COM7 is
        // at index 1 of the parallel lists.
        if (const auto unusable = NotASerialDevice(PortDevice(name, env_.portConfig.portMap))) {
            tile->showUnusable(*unusable);
            continue;
        }
        // The index returned here has to match the tile's place in portTiles_ and portNumbers_.
        // The two push_back calls below run once for each port added, in the same order; leaving
        // one out would send signals to the wrong tile.
        const int port = station_->addPort(name, env_.portConfig, &questions_->promptFor(tile));
        // The unit was finished before the last stop() and still plugged then, so the station is
        // told to keep it instead of taking it for a new one.
        if (contains(finishedPlugged_, number)) {
            station_->keepPlugged(port);
            // Its verdict stays in sight until the unit is unplugged or tested again.
            if (const auto shown = shownVerdicts_.find(number); shown != shownVerdicts_.end()) {
                tile->identityLabel()->setText(shown->second.identity);
                tile->showVerdict(shown->second.verdict, shown->second.reason);
            }
        }
        // The tile outlives the station: after Stop its Retest button may still be in sight, with
        // no station to ask.
        connect(tile, &StationTile::retestRequested, this, [this, port] {
            if (station_) {
                station_->retest(port);
            }
        });
        portTiles_.push_back(tile);
        portNumbers_.push_back(number);
    }
    // Done once the loop has made every tile, the unusable ones included.
    placeTiles();
    StationCore* station = station_.get();
    connect(station, &StationCore::waiting, this, [this](int port) {
        StationTile* tile = tileOf(port);
        if (tile != nullptr && static_cast<std::size_t>(port) < portNumbers_.size()) {
            showWaiting(tile, portNumbers_[static_cast<std::size_t>(port)]);
        }
    });
    connect(station, &StationCore::unitStarted, this,
            [this](int port, quint64 unit, quint64 steps) {
        if (StationTile* tile = tileOf(port)) {
            tile->showUnitStarted(unit, steps);
        }
    });
    connect(station, &StationCore::stepFinished, this, [this](int port, const StepResult& result) {
        if (StationTile* tile = tileOf(port)) {
            // The step now under way is the next one.
            tile->showStep(std::min(result.index + 1, result.total), result.total);
        }
    });
    connect(station, &StationCore::captured, this, [this, station](int port, const Captured&) {
        StationTile* tile = tileOf(port);
        // The identity is read whole from the port's run, not from the one capture; without a run
        // the tile keeps what it shows.
        if (tile != nullptr && station->run(port) != nullptr) {
            tile->showIdentity(station->run(port)->unit().identity());
        }
    });
    connect(station, &StationCore::unitKnown, this, [this](int port, const std::string& retest) {
        if (StationTile* tile = tileOf(port)) {
            tile->showStanding(retest);
        }
    });
    connect(station, &StationCore::retestUnknown, this,
            [this, station](int port, const std::string& why) {
        storeStatus_->setText(QString::fromStdString(station->portName(port) + ": " +
                                                     kRetestUnknown + " (" + why +
                                                     "); tested as a first test"));
    });
    connect(station, &StationCore::dayChanged, this, [this, station] {
        day_->setText(QString::fromStdString(
            StationDayText(station->day().tally())));
    });
    connect(station, &StationCore::unitFinished, this,
            [this, station](int port, const UnitStart&, const UnitEnd& end) {
        if (StationTile* tile = tileOf(port)) {
            const UnitReason reason = UnitReasonOf(end);
            // Goes back from the step under way to the steps really run, so a unit ended early may
            // show "step 3 of 10" beside its verdict.
            tile->showStep(end.summary.counts.run(), end.summary.planned);
            tile->showVerdict(end.verdict, reason);
            // Kept by port number, not by index: the next start may have other ports ticked, and
            // the same port another index. The identity is saved as shown, for start() to put
            // back.
            if (static_cast<std::size_t>(port) < portNumbers_.size()) {
                shownVerdicts_[portNumbers_[static_cast<std::size_t>(port)]] =
                    ShownVerdict{end.verdict, reason, tile->identityLabel()->text()};
            }
            // Retest is offered only while the finished unit is still on the port.
            tile->offerRetest(station->finishedUnitPlugged(port));
            // Its rows follow the ones waiting in the spool: not in the database yet.
            tile->showNotStored(sink_ != nullptr && sink_->storeWaits());
        }
    });
    connect(station, &StationCore::kept, this, [this](int port) {
        if (StationTile* tile = tileOf(port)) {
            tile->showKept();
        }
    });
    // Used up by the loop above; stop() fills it again.
    finishedPlugged_.clear();
    keepChoices();
    showRunning();
    // A scanner's keys come to the window (kept for the question they belong to), not to a
    // field left focused.
    setFocus();
    // Comes last, so that the tiles and connections are in place for the first signal.
    station->start();
    return true;
}

// Also called by the destructor and on closing, with or without a station running, so each part
// checks for itself what there is to end.
void StationWindow::stop() {
    if (station_) {
        finishedPlugged_.clear();
        for (std::size_t k = 0; k < portNumbers_.size(); ++k) {
            // Asked before the station is stopped, while it still knows what is plugged on its
            // ports. The loop index serves as the station's port index.
            if (station_->finishedUnitPlugged(static_cast<int>(k))) {
                finishedPlugged_.push_back(portNumbers_[k]);
            }
        }
        station_->stop("the station was stopped");
        // Read after stop(), which ends a unit under test, and before reset(), after which there
        // is no station to ask.
        units_ = station_->lastUnitNumber();
        lastDay_ = station_->day();
        lastDayName_ = station_->localDay();
        station_.reset();
    }
    // Nothing asks any more; what was typed ahead belonged to units now ended.
    questions_->clear();
    if (sink_) {
        // The count of rows kept, and of rows lost when the store failed on the way.
        std::string report;
        sink_->close(report);
        // The last message of the run would be lost under the report, so it is taken first and put
        // on a line below it.
        const QString failure = storeStatus_->text();
        storeStatus_->setText(QString::fromStdString(report) +
                              (failure.isEmpty() ? QString() : "\n" + failure));
        sink_.reset();
    }
    showRunning();
}

// Runs at each message from the sink. While rows still wait in the spool the notes on the tiles
// stay.
void StationWindow::showStored() {
    if (!sink_ || sink_->storeWaits()) {
        return;
    }
    // Storing again once the spool was forwarded: every unit shown is in the database.
    for (StationTile* tile : portTiles_) {
        tile->showNotStored(false);
    }
}

// Gives null for an index without a tile, which the signal handlers check. The sign is tested
// before the cast, as -1 would become a huge unsigned number.
StationTile* StationWindow::tileOf(int port) const {
    return port >= 0 && static_cast<std::size_t>(port) < portTiles_.size()
               ? portTiles_[static_cast<std::size_t>(port)]
               : nullptr;
}

// Sets the controls from running(), so it is called after each change of that state. The operator
// field stays open: start() has already copied the name, and a new one counts from the next start.
void StationWindow::showRunning() {
    const bool going = running();
    startButton_->setEnabled(!going);
    stopButton_->setEnabled(going);
    script_->setEnabled(!going);
    browse_->setEnabled(!going);
    portList_->setEnabled(!going);
    // The ports are chosen before Start; while the station runs the tiles name them, and the
    // room goes to the tiles.
    form_->setRowVisible(portsRow_, !going);
    results_->setEnabled(!going);
}

// Goes over tiles_, not portTiles_, so that an unusable port's tile is in the grid too and says
// why.
void StationWindow::placeTiles() {
    for (StationTile* tile : tiles_) {
        tileGrid_->addWidget(tile);
    }
}

void StationWindow::clearTiles() {
    for (StationTile* tile : tiles_) {
        // Taken out of the layout before it is deleted, so the grid does not hold a pointer to a
        // tile that is gone.
        tileGrid_->removeWidget(tile);
        delete tile;
    }
    tiles_.clear();
}

// Asks only when a unit is under test; otherwise the station is stopped and the window may close
// at once. When this returns true the station has already ended and its sink is closed.
bool StationWindow::mayClose() {
    if (station_ && station_->unitUnderTest()) {
        const PromptAnswer answer = env_.prompts.message(
            "A unit is under test. Stop the station and close? The unit under test ends as "
            "an error.",
            "Station", PromptButtons::YesNoCancel, PromptIcon::Question);
        // No and Cancel, or the prompt simply dismissed, leave the station running.
        if (answer != PromptAnswer::Yes) {
            return false;
        }
    }
    stop();
    return true;
}

void StationWindow::closeEvent(QCloseEvent* event) {
    if (mayClose()) {
        event->accept();
    } else {
        // An ignored close event keeps the window open.
        event->ignore();
    }
}

// Takes a scanner that types like a keyboard: "AB12" and Enter arrive as four calls of typed() and
// one of scanned(). Only keys that reach the window come here, which is why start() moves the
// focus to it. With no station running, keys are handled as in a plain widget.
void StationWindow::keyPressEvent(QKeyEvent* event) {
    if (!running()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter brings no text of its own: it closes what typed() has handed over so far.
        questions_->scanned({});
        event->accept();
        return;
    }
    const QString text = event->text();
    // Keys without printable text, such as arrows or Shift alone, are no part of a scan and go on
    // to the base class.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        questions_->typed(text);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kestrova
