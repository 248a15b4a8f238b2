#include "runner/station_core.h"

#include "runner/device_run.h"
#include "runner/junit_reader.h"
#include "runner/run_report_marks.h"
#include "runner/station_port.h"
#include "runner/store_lookup.h"
#include "store/shift_reader.h"

#include <QDateTime>

#include <algorithm>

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
            *standing = PortStanding{++unitsStarted_, false, std::nullopt};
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

namespace {

// The store's days are UTC days.
std::string utcToday() {
    return QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();
}

} // namespace

void StationCore::readDay() {
    if (!storeTarget_) {
        return;
    }
    // Read once as the station starts, before any unit: its numbers go on from these.
    ShiftReaderOpening opening = ShiftReader::open(*storeTarget_);
    if (!opening.reader) {
        storeReadProblem_ = opening.error;
        return;
    }
    ShiftQuery query;
    query.fromDay = utcToday();
    query.toDay = query.fromDay;
    query.station = base_.station;
    query.unitKey = unitKey_;
    const Reading<ShiftFigures> figures = opening.reader->figures(query);
    if (!figures.value) {
        storeReadProblem_ = figures.error;
        return;
    }
    lookup_ = std::make_unique<StoreLookup>(*storeTarget_);
    day_.seed(figures.value->total);
    // Unit numbers go on from the day's runs here, or from the report's when it has more.
    lastUnit_ = std::max<std::uint64_t>(lastUnit_, figures.value->total.runs);
    emit dayChanged();
}

void StationCore::lookUpUnit(int port, const Captured& value) {
    PortStanding* known = standingAt(port);
    if (!lookup_ || value.name != unitKey_ || known == nullptr || known->asked) {
        return;
    }
    known->asked = true;
    const std::uint64_t unitStart = known->unitStart;
    lookup_->history(unitKey_, value.value,
                     [this, port, unitStart](const Reading<UnitHistory>& history) {
                         answered(port, unitStart, history);
                     });
}

void StationCore::answered(int port, std::uint64_t unitStart, const Reading<UnitHistory>& history) {
    if (!history.value) {
        storeReadProblem_ = history.error; // the unit is taken as one not tested before
    }
    const UnitStanding standing =
        history.value ? StandingOf(*history.value, base_.station, utcToday(), maxRetests_)
                      : UnitStanding{};
    PortStanding* known = standingAt(port);
    if (known != nullptr && known->unitStart == unitStart) {
        known->standing = standing;
        emit unitKnown(port, RetestText(standing));
        if (standing.refused && static_cast<std::size_t>(port) < ports_.size()) {
            ports_[static_cast<std::size_t>(port)]->stopUnit(RefusalText(standing, maxRetests_));
        }
    }
    // A unit that ended before the answer came is counted now.
    const auto ended = endedUnanswered_.find(unitStart);
    if (ended != endedUnanswered_.end()) {
        day_.unitEnded(ended->second, &standing);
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
    const std::optional<UnitStanding>& known = standings_[static_cast<std::size_t>(port)].standing;
    return known ? RetestText(*known) : std::string();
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

bool StationCore::finishedUnitPlugged(int port) const {
    return port >= 0 && static_cast<std::size_t>(port) < ports_.size() &&
           ports_[static_cast<std::size_t>(port)]->state() == StationPort::State::Done;
}

void StationCore::start() {
    if (started_) {
        return;
    }
    started_ = true;
    readDay();
    for (std::size_t k = 0; k < ports_.size(); ++k) {
        StationPort& port = *ports_[k];
        port.setListener(sink_);
        port.setOperatorPrompt(k < prompts_.size() && prompts_[k] ? prompts_[k] : prompt_);
        port.setKeepResults(!reportPath_.empty());
        port.setUnitNumbers([this] { return ++lastUnit_; });
        port.setUnitGate(unitGate_);
    }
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
    if (lookup_) {
        const PortStanding* known = standingAt(port);
        if (known != nullptr && known->asked && !known->standing) {
            endedUnanswered_[known->unitStart] = end.verdict; // counted with the answer
        } else {
            day_.unitEnded(end.verdict,
                           known != nullptr && known->standing ? &*known->standing : nullptr);
            emit dayChanged();
        }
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
