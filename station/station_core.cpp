#include "station/station_core.h"

#include "runner/device_run.h"
#include "runner/asked_value.h"
#include "report/junit_reader.h"
#include "report/run_report_marks.h"
#include "station/station_port.h"
#include "station/store_lookup.h"
#include "store/shift_reader.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace kestrova {

StationCore::StationCore(Script script, RunOptions options, UnitStart base, QObject* parent)
    : QObject(parent), script_(std::move(script)), options_(options), base_(std::move(base)) {}

StationCore::~StationCore() {
    // The ports go before the signals' receivers can be gone; a station not stopped leaves
    // its report marked as under way, as one that died would.
    ports_.clear();
}

int StationCore::addPort(const std::string& name, const PortConfig& config,
                         OperatorPrompt* prompt) {
    const int index = static_cast<int>(ports_.size());
    auto port =
        std::make_unique<StationPort>(MakePortTarget(name, config), name, script_, options_, base_);
    StationPort* self = port.get();
    connect(self, &StationPort::waiting, this, [this, index] { emit waiting(index); });
    connect(self, &StationPort::unitStarted, this, [this, index, self](quint64 unit) {
        if (PortStanding* standing = standingAt(index)) {
            // Known anew when this unit's serial turns up.
            *standing = PortStanding{++unitsStarted_, false, std::nullopt, false};
        }
        emit unitStarted(index, unit, self->run() ? self->run()->stepsPlanned() : 0);
    });
    connect(self, &StationPort::stepFinished, this,
            [this, index](const StepResult& result) { emit stepFinished(index, result); });
    connect(self, &StationPort::captured, this, [this, index](const Captured& value) {
        emit captured(index, value);
        lookUpUnit(index, value);
    });
    connect(self, &StationPort::unitFinished, this,
            [this, index](const UnitEnd& end) { unitEnded(index, end); });
    connect(self, &StationPort::kept, this, [this, index] { emit kept(index); });
    connect(self, &StationPort::unitHeld, this,
            [this, index](const std::string& why) { emit unitHeld(index, why); });
    ports_.push_back(std::move(port));
    names_.push_back(name);
    prompts_.push_back(prompt);
    standings_.emplace_back();
    return index;
}

bool StationCore::keepReport(const std::string& path, const std::string& scriptPath,
                             std::string& error) {
    // A station started again keeps the units of its earlier sessions in its report, and
    // numbers its units on from theirs; a file that is no report of ours is never written
    // over.
    error.clear();
    std::vector<JUnitSuite> earlier = EarlierStationSuites(path, error);
    if (!error.empty()) {
        return false;
    }
    reportPath_ = path;
    scriptPath_ = scriptPath;
    suites_ = std::move(earlier);
    lastUnit_ = LastUnitNumber(suites_);
    return true;
}

std::string StationCore::portName(int port) const {
    return port >= 0 && port < portCount() ? names_[static_cast<std::size_t>(port)] : std::string();
}

const DeviceRun* StationCore::run(int port) const {
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.size()) {
        return nullptr;
    }
    return ports_[static_cast<std::size_t>(port)]->run();
}

void StationCore::readStore(StoreTarget target, std::string unitKey, std::uint64_t maxRetests) {
    storeTarget_ = std::move(target);
    unitKey_ = std::move(unitKey);
    maxRetests_ = maxRetests;
}

std::string StationCore::boundText() const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(storeBound_.count()) / 1000.0);
    return std::string("no answer from the results store within ") + seconds + " s";
}

void StationCore::readDay() {
    // The day's units here are read before any unit starts: its numbers go on from them. On
    // the lookup's thread, so a store that hangs holds neither the window nor the ports for
    // longer than the bound.
    today_ = LocalToday();
    ShiftQuery query;
    query.startedFrom = today_.from;
    query.startedBefore = today_.before;
    query.station = base_.station;
    query.unitKey = unitKey_;
    dayAnswered_ = false;
    lookup_->figures(query, [this](const Reading<ShiftFigures>& figures) { dayRead(figures); });
    QTimer::singleShot(storeBound_, this, [this] {
        if (started_ && !dayAnswered_) {
            dayAnswered_ = true;
            storeReadProblem_ = boundText() + " for the day's units";
            startPorts();
        }
    });
}

void StationCore::dayRead(const Reading<ShiftFigures>& figures) {
    if (!started_ || dayAnswered_) {
        return;
    }
    dayAnswered_ = true;
    if (figures.value) {
        day_.seed(figures.value->total);
        // Unit numbers go on from the day's runs here, or from the report's when it has more.
        lastUnit_ = std::max<std::uint64_t>(lastUnit_, figures.value->total.runs);
        emit dayChanged();
    } else {
        storeReadProblem_ = figures.error;
    }
    startPorts();
}

void StationCore::lookUpUnit(int port, const Captured& value) {
    PortStanding* known = standingAt(port);
    if (!lookup_ || value.name != unitKey_ || known == nullptr || known->asked) {
        return;
    }
    known->asked = true;
    const std::uint64_t unitStart = known->unitStart;
    auto done = [this, port, unitStart](const Reading<UnitHistory>& history) {
        answered(port, unitStart, history);
    };
    if (historyQuestion_) {
        historyQuestion_(unitKey_, value.value, std::move(done));
    } else {
        lookup_->history(unitKey_, value.value, std::move(done));
    }
    // The unit waits for the answer (its run is held), never longer than the bound.
    QTimer::singleShot(storeBound_, this,
                       [this, port, unitStart] { unanswered(port, unitStart, boundText()); });
}

void StationCore::answered(int port, std::uint64_t unitStart, const Reading<UnitHistory>& history) {
    if (!history.value) {
        unanswered(port, unitStart, history.error);
        return;
    }
    const UnitStanding standing = StandingOf(*history.value, base_.station, today_.day, maxRetests_);
    PortStanding* known = standingAt(port);
    if (known != nullptr && known->unitStart == unitStart && !known->standing && !known->unknown) {
        known->standing = standing;
        emit unitKnown(port, RetestText(standing));
        if (static_cast<std::size_t>(port) < ports_.size()) {
            StationPort& on = *ports_[static_cast<std::size_t>(port)];
            if (standing.refused) {
                on.refuseUnit(RefusalText(standing, maxRetests_));
            } else {
                on.releaseUnit();
            }
        }
    }
    settleEnded(unitStart, &standing);
}

void StationCore::unanswered(int port, std::uint64_t unitStart, const std::string& why) {
    PortStanding* known = standingAt(port);
    if (known != nullptr && known->unitStart == unitStart && !known->standing && !known->unknown) {
        // Tested as a first test: the line goes on, and says it could not count.
        known->unknown = true;
        storeReadProblem_ = why;
        emit retestUnknown(port, why);
        emit unitKnown(port, kRetestUnknown);
        if (static_cast<std::size_t>(port) < ports_.size()) {
            ports_[static_cast<std::size_t>(port)]->releaseUnit();
        }
    }
    settleEnded(unitStart, nullptr);
}

void StationCore::settleEnded(std::uint64_t unitStart, const UnitStanding* standing) {
    const auto ended = endedUnanswered_.find(unitStart);
    if (ended != endedUnanswered_.end()) {
        day_.unitEnded(ended->second.verdict, standing, ended->second.unit);
        endedUnanswered_.erase(ended);
        emit dayChanged();
    }
}

StationCore::PortStanding* StationCore::standingAt(int port) {
    return port >= 0 && static_cast<std::size_t>(port) < standings_.size()
               ? &standings_[static_cast<std::size_t>(port)]
               : nullptr;
}

std::string StationCore::retestText(int port) const {
    if (port < 0 || static_cast<std::size_t>(port) >= standings_.size()) {
        return {};
    }
    const PortStanding& known = standings_[static_cast<std::size_t>(port)];
    return known.standing ? RetestText(*known.standing)
           : known.unknown ? std::string(kRetestUnknown)
                           : std::string();
}

void StationCore::keepPlugged(int port) {
    if (port >= 0 && static_cast<std::size_t>(port) < ports_.size() && !started_) {
        ports_[static_cast<std::size_t>(port)]->setKeepPlugged(true);
    }
}

bool StationCore::retest(int port) {
    return started_ && port >= 0 && static_cast<std::size_t>(port) < ports_.size() &&
           ports_[static_cast<std::size_t>(port)]->retest();
}

void StationCore::keepLog(int port, std::string path, RecordHeader header) {
    if (port >= 0 && static_cast<std::size_t>(port) < ports_.size()) {
        ports_[static_cast<std::size_t>(port)]->setLog(std::move(path), std::move(header));
    }
}

void StationCore::endUnitLog(int port, const std::string& line) {
    if (port >= 0 && static_cast<std::size_t>(port) < ports_.size()) {
        ports_[static_cast<std::size_t>(port)]->endUnitLog(line);
    }
}

bool StationCore::finishedUnitPlugged(int port) const {
    return port >= 0 && static_cast<std::size_t>(port) < ports_.size() &&
           ports_[static_cast<std::size_t>(port)]->retestable();
}

bool StationCore::unitUnderTest() const {
    return std::any_of(ports_.begin(), ports_.end(), [](const std::unique_ptr<StationPort>& port) {
        return port->state() == StationPort::State::Testing;
    });
}

void StationCore::start() {
    if (started_) {
        return;
    }
    started_ = true;
    today_ = LocalToday();
    if (storeTarget_) {
        lookup_ = std::make_unique<StoreLookup>(*storeTarget_);
    }
    for (std::size_t k = 0; k < ports_.size(); ++k) {
        StationPort& port = *ports_[k];
        port.setListener(sink_);
        port.setOperatorPrompt(k < prompts_.size() && prompts_[k] ? prompts_[k] : prompt_);
        port.setKeepResults(!reportPath_.empty());
        port.setUnitNumbers([this] { return ++lastUnit_; });
        port.setUnitGate(unitGate_);
        if (lookup_) {
            port.setHoldAfterCapture(unitKey_);
        }
    }
    if (lookup_) {
        readDay(); // the ports open once the day is read
    } else {
        if (continued_ && continuedDay_ == today_.day) {
            day_ = *continued_;
            emit dayChanged();
        }
        startPorts();
    }
}

void StationCore::startPorts() {
    for (const auto& port : ports_) {
        port->start();
    }
}

bool StationCore::stop(const std::string& why) {
    if (!started_ || stopping_) {
        return true;
    }
    stopping_ = true;
    for (const auto& port : ports_) {
        port->stop(why);
    }
    ports_.clear();
    started_ = false;
    stopping_ = false;
    if (reportPath_.empty()) {
        return true;
    }
    // The last write says whether the station's report holds; a failure is said again.
    reportProblemSaid_ = false;
    return writeReport(true);
}

void StationCore::unitEnded(int port, const UnitEnd& end) {
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.size()) {
        return;
    }
    const DeviceRun* run = ports_[static_cast<std::size_t>(port)]->run();
    if (run == nullptr) {
        return;
    }
    counts_.add(end.verdict);
    const std::string unit = IdentityValue(end.identity, unitKey_).value_or("");
    units_.unitEnded(end.verdict, unit);
    const LocalDay today = LocalToday();
    if (today.day != today_.day) {
        // Past midnight: a new day begins here, with no unit yet.
        today_ = today;
        day_ = StationDay{};
    }
    const PortStanding* known = standingAt(port);
    if (lookup_ && known != nullptr && known->asked && !known->standing && !known->unknown) {
        endedUnanswered_[known->unitStart] = {end.verdict, unit}; // counted with the answer
    } else {
        day_.unitEnded(end.verdict,
                       known != nullptr && known->standing ? &*known->standing : nullptr, unit);
        emit dayChanged();
    }
    // The unit's suite is taken before the faces hear of its end: a face may stop the
    // station then, and the unit goes with its port.
    if (!reportPath_.empty()) {
        const std::string identity = IdentityText(end.identity);
        suites_.push_back(run->reportSuite(portName(port) + " unit " + std::to_string(end.unit) +
                                               (identity.empty() ? "" : " " + identity),
                                           true));
    }
    const UnitStart start = run->unit().start();
    emit unitFinished(port, start, end);
    if (!reportPath_.empty() && started_) {
        writeReport(false);
    }
}

bool StationCore::writeReport(bool ended) {
    // The report is written anew after every unit, so a station that loses its power keeps
    // the units it tested; a write that fails is said once and tried again with the next
    // unit. Until the station has ended it also says that it is under way: a station that
    // dies leaves no report that reads as finished.
    if (!ended) {
        suites_.push_back(UnfinishedRunSuite(scriptPath_));
    }
    std::string error;
    const bool written = WriteJUnitReport(reportPath_, suites_, error);
    if (!ended) {
        suites_.pop_back();
    }
    if (written) {
        reportProblemSaid_ = false;
        return true;
    }
    if (!reportProblemSaid_) {
        reportProblemSaid_ = true;
        emit reportProblem(error);
    }
    return false;
}

} // namespace kestrova
