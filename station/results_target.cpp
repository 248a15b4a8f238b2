#include "station/results_target.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <future>
#include <map>

#include "framing/display.h"
#include "report/junit_report.h"
#include "store/results_store.h"
#include "store/run_values.h"

namespace kestrova {

namespace {

std::string utcText(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return utcTimestamp(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

// Rows as the store keeps them; every unit's row is kept here from its start to its end, so
// its end can complete it.
class StoreSink : public ResultsSink {
public:
    explicit StoreSink(std::unique_ptr<ResultsStore> store) : store_(std::move(store)) {}
    ~StoreSink() override {
        std::string ignored;
        close(ignored);
    }

    void unitStarted(const UnitStart& start) override {
        RunRow row;
        row.station = start.station;
        row.port = start.port;
        row.script = start.scriptName;
        row.scriptSha256 = start.scriptHash;
        row.started = utcText(start.started);
        row.operatorName = start.operatorName;
        Unit& unit = units_[start.unit];
        unit.row = row;
        unit.id = store_->runStarted(row);
    }

    void identityCaptured(std::uint64_t unit, const Captured& value) override {
        if (Unit* known = find(unit)) {
            store_->identityCaptured(known->id, value.name, value.value);
        }
    }

    void stepFinished(std::uint64_t unit, const StepResult& result) override {
        if (Unit* known = find(unit)) {
            StepRow step;
            step.name = known->names.next(result.name, result.command);
            step.verdict = result.verdict;
            step.ms = result.elapsedMs;
            step.expected = PrintableForm(result.expected);
            step.got = result.gotShown.empty() ? PrintableForm(result.got) : result.gotShown;
            // The history shows the operator's words with the reason; no column of their own.
            step.reason = ReasonWithAdvice(result);
            step.measurements = result.measurements; // judged once, by the engine
            store_->stepFinished(known->id, step);
        }
    }

    // As the report lists it: named and judged as the report does.
    void stepNotRun(std::uint64_t unit, const ScriptStep& notRun, const std::string& reason,
                    StepVerdict verdict) override {
        if (Unit* known = find(unit)) {
            StepRow step;
            step.name = known->names.next(notRun.name, notRun.text);
            step.verdict = verdict;
            step.reason = PrintableForm(reason);
            store_->stepFinished(known->id, step);
        }
    }

    void unitEnded(const UnitEnd& end) override {
        const auto it = units_.find(end.unit);
        if (it == units_.end()) {
            return;
        }
        RunRow row = it->second.row;
        row.ended = utcText(end.ended);
        row.verdict = end.verdict;
        row.counts = UnitStepCounts(end);
        MergeIdentity(row.identity, end.identity);
        store_->runEnded(it->second.id, row);
        units_.erase(it);
    }

    bool close(std::string& report) override {
        if (closed_) {
            report = report_;
            return ok_;
        }
        closed_ = true;
        StoreSummary summary;
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && QThread::currentThread() == app->thread()) {
            // The wait may be long: stop requests and the store's own messages still come in.
            auto closing = std::async(std::launch::async, [this] { return store_->close(); });
            while (closing.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            summary = closing.get();
            // What the store said in its last moments (storing again, as the wait ends) is
            // queued for this thread: heard before the summary, never lost with the program.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        } else {
            summary = store_->close();
        }
        report_ = storeSummaryLine(summary);
        ok_ = summary.notStored == 0;
        report = report_;
        return ok_;
    }

    void endWait() override { store_->endWait(); }

    std::string stateText() const override { return storeStateText(store_->state()); }

    std::uint64_t rowsInSpool() const override { return store_->state().spooled; }

    bool storeWaits() const override { return store_->state().waiting; }

    bool takesNewUnits() const override { return !store_->state().nearlyFull; }

private:
    struct Unit {
        RunId id = 0;
        RunRow row;
        JUnitCaseNames names; // the steps named as the report names them
        std::uint64_t errors = 0;
    };

    Unit* find(std::uint64_t unit) {
        const auto it = units_.find(unit);
        return it == units_.end() ? nullptr : &it->second;
    }

    std::unique_ptr<ResultsStore> store_;
    std::map<std::uint64_t, Unit> units_;
    bool closed_ = false;
    bool ok_ = true;
    std::string report_;
};

} // namespace

std::string StoreFullText(const std::string& stateText) {
    return "no new unit: the results spool is nearly full (" + stateText +
           "); the units go on once it drains";
}

std::unique_ptr<ResultsSink> OpenResultsSink(const std::string& target, std::string& error,
                                             std::function<void(const std::string&)> onChange,
                                             QObject* context, const std::string& station,
                                             std::chrono::milliseconds exitWait) {
    StoreOptions options;
    options.onStateChange = std::move(onChange);
    options.context = context;
    options.exitWait = exitWait;
    // What this station left running is closed.
    options.station = station.empty() ? stationHostName() : station;
    StoreOpening opening = openResultsStore(target, std::move(options));
    if (!opening.store) {
        error = opening.error;
        return nullptr;
    }
    return std::make_unique<StoreSink>(std::move(opening.store));
}

} // namespace kestrova
