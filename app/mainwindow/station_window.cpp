#include "app/mainwindow/station_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QVBoxLayout>

#include <filesystem>

#include "app/mainwindow/script_errors_text.h"
#include "app/mainwindow/station_tile.h"
#include "link/port_numbering.h"
#include "runner/script_digest.h"
#include "runner/station_core.h"
#include "runner/unit_run.h"
#include "state/profile_file.h"

namespace kestrova {

namespace {

constexpr const char* kSection = "Station";
constexpr int kTileColumns = 4;
constexpr int kPortRole = Qt::UserRole;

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

std::string TodayCountsText(const UnitCounts& counts) {
    std::string text = "Today: " + std::to_string(counts.pass) + " passed, " +
                       std::to_string(counts.fail + counts.error) + " failed";
    if (counts.error > 0) {
        text += ", " + std::to_string(counts.error) + " of them " +
                (counts.error == 1 ? "an error" : "errors");
    }
    return text;
}

std::optional<int> PortNumberOfEntry(const std::string& entry) {
    const std::size_t arrow = entry.find("->");
    return PortNumberFromName(arrow == std::string::npos ? entry : entry.substr(0, arrow));
}

StationWindow::StationWindow(StationEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), env_(std::move(environment)) {
    setWindowTitle(QStringLiteral("Station"));
    setObjectName(QStringLiteral("StationWindow"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* scriptRow = new QHBoxLayout;
    script_ = new QLineEdit(this);
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    scriptRow->addWidget(script_);
    scriptRow->addWidget(browse_);
    form->addRow(QStringLiteral("Script:"), scriptRow);
    portList_ = new QListWidget(this);
    portList_->setMaximumHeight(120);
    form->addRow(QStringLiteral("Ports:"), portList_);
    results_ = new QLineEdit(this);
    results_->setPlaceholderText(
        QStringLiteral("none, a database file, or postgresql://USER@HOST:PORT/DB"));
    form->addRow(QStringLiteral("Results:"), results_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
    counts_ = new QLabel(this);
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch();
    buttons->addWidget(counts_);
    layout->addLayout(buttons);
    storeStatus_ = new QLabel(this);
    storeStatus_->setWordWrap(true);
    storeStatus_->setTextFormat(Qt::PlainText);
    layout->addWidget(storeStatus_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    tileArea_ = new QWidget(scroll);
    tileGrid_ = new QGridLayout(tileArea_);
    scroll->setWidget(tileArea_);
    layout->addWidget(scroll, 1);
    resize(900, 600);

    connect(browse_, &QPushButton::clicked, this, &StationWindow::browse);
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(stopButton_, &QPushButton::clicked, this, &StationWindow::stop);
    counts_->setText(QString::fromStdString(TodayCountsText(today_)));
    refreshPorts();
    loadChoices();
    showRunning();
}

StationWindow::~StationWindow() {
    stop();
}

void StationWindow::refreshPorts() {
    if (running()) {
        return;
    }
    std::vector<int> ticked;
    for (int k = 0; k < portList_->count(); ++k) {
        if (portList_->item(k)->checkState() == Qt::Checked) {
            ticked.push_back(portList_->item(k)->data(kPortRole).toInt());
        }
    }
    portList_->clear();
    const std::optional<int> held = env_.heldPort ? env_.heldPort() : std::nullopt;
    for (const std::string& entry :
         env_.portEntries ? env_.portEntries() : std::vector<std::string>{}) {
        const std::optional<int> number = PortNumberOfEntry(entry);
        if (!number) {
            continue;
        }
        const bool isHeld = held && *held == *number;
        auto* item = new QListWidgetItem(
            QString::fromStdString(entry + (isHeld ? "  (held by the main window)" : "")),
            portList_);
        item->setData(kPortRole, *number);
        item->setFlags(isHeld ? Qt::ItemIsUserCheckable
                              : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        const bool wasTicked = std::find(ticked.begin(), ticked.end(), *number) != ticked.end();
        item->setCheckState(wasTicked && !isHeld ? Qt::Checked : Qt::Unchecked);
    }
}

void StationWindow::setScriptPath(const std::string& path) {
    script_->setText(QString::fromStdString(path));
}

void StationWindow::setResultsTarget(const std::string& target) {
    results_->setText(QString::fromStdString(target));
}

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

void StationWindow::browse() {
    FileDialogRequest request;
    request.title = "Station Script";
    request.folder = env_.folder;
    request.filter = "Test scripts and command sets (*.txt)|*.txt|All files (*.*)|*.*";
    request.fileName = script_->text().toStdString();
    if (const std::optional<std::string> path = env_.prompts.openFileName(request)) {
        setScriptPath(*path);
    }
}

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
            tickPort(number);
        }
    }
}

void StationWindow::keepChoices() {
    if (env_.iniFileName.empty()) {
        return;
    }
    std::string ports;
    for (int k = 0; station_ && k < station_->portCount(); ++k) {
        ports += (ports.empty() ? "" : ",") + station_->portName(k);
    }
    const std::string script = script_->text().toStdString();
    const std::string results = results_->text().toStdString();
    ProfileFile(std::filesystem::u8path(env_.iniFileName)).update([&](ProfileText& profile) {
        return profile.set(kSection, "Script", script) && profile.set(kSection, "Ports", ports) &&
               profile.set(kSection, "Results", results);
    });
}

bool StationWindow::start() {
    if (running()) {
        return false;
    }
    refreshPorts();
    const std::string path = script_->text().toStdString();
    ScriptParse parsed = ReadScriptFile(path, ScriptStart{env_.line.headerMode, false});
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
    const std::string target = results_->text().trimmed().toStdString();
    if (!target.empty()) {
        std::string error;
        storeStatus_->clear();
        sink_ = OpenResultsSink(
            target, error,
            [this](const std::string& message) {
                storeStatus_->setText(QString::fromStdString(message));
            },
            this);
        if (!sink_) {
            env_.prompts.message("The station cannot start: " + error, "", PromptButtons::Ok,
                                 PromptIcon::Exclamation);
            return false;
        }
    }
    UnitStart base;
    base.station = QSysInfo::machineHostName().toStdString();
    base.scriptName = parsed.script->fileName;
    base.scriptHash = FileSha256(path);

    clearTiles();
    portTiles_.clear();
    station_ = std::make_unique<StationCore>(*parsed.script, RunOptions{}, base);
    station_->setResultsSink(sink_.get());
    if (sink_) {
        ResultsSink* sink = sink_.get();
        station_->setUnitGate([sink]() -> std::string {
            return sink->takesNewUnits() ? std::string() : StoreFullText(sink->stateText());
        });
        connect(station_.get(), &StationCore::unitHeld, this,
                [this](int, const std::string& why) {
                    storeStatus_->setText(QString::fromStdString(why));
                });
    }
    station_->setLastUnitNumber(units_);
    const std::optional<int> held = env_.heldPort ? env_.heldPort() : std::nullopt;
    for (int k = 0; k < portList_->count(); ++k) {
        const int number = portList_->item(k)->data(kPortRole).toInt();
        const bool wanted = std::find(numbers.begin(), numbers.end(), number) != numbers.end();
        const bool isHeld = held && *held == number;
        if (!wanted && !isHeld) {
            continue;
        }
        const std::string name = PortNameFor(number);
        auto* tile = new StationTile(name, tileArea_);
        const int index = static_cast<int>(tiles_.size());
        tileGrid_->addWidget(tile, index / kTileColumns, index % kTileColumns);
        tiles_.push_back(tile);
        if (isHeld) {
            tile->showHeld();
            continue;
        }
        station_->addPort(name, env_.line, tile);
        portTiles_.push_back(tile);
    }
    StationCore* station = station_.get();
    connect(station, &StationCore::waiting, this, [this](int port) {
        if (StationTile* tile = tileOf(port)) {
            tile->showWaiting();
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
            tile->showStep(result.index, result.total);
        }
    });
    connect(station, &StationCore::captured, this, [this, station](int port, const Captured&) {
        StationTile* tile = tileOf(port);
        if (tile != nullptr && station->unit(port) != nullptr) {
            tile->showIdentity(station->unit(port)->identity());
        }
    });
    connect(station, &StationCore::unitFinished, this,
            [this](int port, const UnitStart&, const UnitEnd& end) {
        if (StationTile* tile = tileOf(port)) {
            tile->showVerdict(end.verdict, end.error);
        }
        count(end.verdict);
    });
    keepChoices();
    showRunning();
    station->start();
    return true;
}

void StationWindow::stop() {
    if (station_) {
        station_->stop("the station was stopped");
        units_ = station_->lastUnitNumber();
        station_.reset();
    }
    if (sink_) {
        // The count of rows kept, and of rows lost when the store failed on the way.
        std::string report;
        sink_->close(report);
        const QString failure = storeStatus_->text();
        storeStatus_->setText(QString::fromStdString(report) +
                              (failure.isEmpty() ? QString() : "\n" + failure));
        sink_.reset();
    }
    showRunning();
}

StationTile* StationWindow::tileOf(int port) const {
    return port >= 0 && static_cast<std::size_t>(port) < portTiles_.size()
               ? portTiles_[static_cast<std::size_t>(port)]
               : nullptr;
}

void StationWindow::count(UnitVerdict verdict) {
    const QDate today = QDate::currentDate();
    if (countsDate_ != today) {
        today_ = UnitCounts{};
        countsDate_ = today;
    }
    today_.add(verdict);
    counts_->setText(QString::fromStdString(TodayCountsText(today_)));
}

void StationWindow::showRunning() {
    const bool going = running();
    startButton_->setEnabled(!going);
    stopButton_->setEnabled(going);
    script_->setEnabled(!going);
    browse_->setEnabled(!going);
    portList_->setEnabled(!going);
    results_->setEnabled(!going);
}

void StationWindow::clearTiles() {
    for (StationTile* tile : tiles_) {
        tileGrid_->removeWidget(tile);
        delete tile;
    }
    tiles_.clear();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    stop();
    event->accept();
}

} // namespace kestrova
