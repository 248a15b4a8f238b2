#include "headless/station_run.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <memory>
#include <vector>

#include "framing/display.h"
#include "headless/headless_run.h"
#include "runner/junit_reader.h"
#include "runner/junit_report.h"
#include "runner/run_report_marks.h"
#include "runner/station_port.h"
#include "headless/stop_signals.h"

namespace kestrova {

namespace {

std::string localTime(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate).toStdString();
}

} // namespace

std::string UnitLine(const std::string& port, const UnitStart& start, const UnitEnd& end,
                     const std::string& when) {
    const double seconds = std::chrono::duration<double>(end.ended - start.started).count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f s", seconds < 0 ? 0.0 : seconds);
    const std::string identity = IdentityText(end.identity);
    std::string line = port + ": unit " + std::to_string(end.unit) + " " +
                       UnitVerdictCaps(end.verdict) + "  " +
                       (identity.empty() ? "(nothing captured)" : identity) + "  " +
                       StepCountsText(UnitStepCounts(end)) + "  " + duration + "  " + when;
    if (!end.error.empty()) {
        line += "  -- " + end.error;
    }
    return line;
}

int RunStationHeadless(QCoreApplication& app, const HeadlessOptions& options,
                       const PortConfig& config, Script script, const UnitStart& base,
                       RunListener* listener, OperatorPrompt& prompt, StopSignals& stopSignals) {
    std::uint64_t units = 0;
    UnitCounts counts;
    std::vector<JUnitSuite> suites;
    if (!options.junitPath.empty()) {
        // A station started again keeps the units of its earlier sessions in its report, and
        // numbers its units on from theirs; a file that is no report of ours is never
        // written over.
        std::string error;
        suites = EarlierStationSuites(options.junitPath, error);
        if (!error.empty()) {
            PrintRunProblem("cannot keep the report " + PrintableForm(options.junitPath) + ": " +
                            PrintableForm(error));
            return kRunUnusable;
        }
        units = LastUnitNumber(suites);
    }
    std::vector<std::unique_ptr<StationPort>> ports;
    // The report is written anew after every unit, so a station that loses its power keeps
    // the units it tested; a write that fails is said once and tried again with the next unit.
    // Until the station has ended it also says that it is under way: a station that dies
    // leaves no report that reads as finished.
    bool reportProblemSaid = false;
    const auto writeReport = [&](bool ended) {
        if (!ended) {
            suites.push_back(UnfinishedRunSuite(options.scriptPath));
        }
        std::string error;
        const bool written = WriteJUnitReport(options.junitPath, suites, error);
        if (!ended) {
            suites.pop_back();
        }
        if (written) {
            reportProblemSaid = false;
            return true;
        }
        if (!reportProblemSaid) {
            PrintRunProblem("cannot write the report: " + PrintableForm(error));
            reportProblemSaid = true;
        }
        return false;
    };
    for (const std::string& name : options.ports) {
        auto port =
            std::make_unique<StationPort>(MakePortTarget(name, config), name, script,
                                          RunOptions{options.repeat, options.stopOnFail}, base);
        port->setListener(listener);
        port->setOperatorPrompt(&prompt);
        port->setKeepResults(!options.junitPath.empty());
        port->setUnitNumbers([&units] { return ++units; });
        StationPort* self = port.get();
        QObject::connect(self, &StationPort::waiting, self,
                         [name] { PrintRunLine(name + ": waiting for a unit"); });
        QObject::connect(self, &StationPort::stepFinished, self, [name](const StepResult& r) {
            if (r.verdict != StepVerdict::Pass) {
                PrintRunLine(name + ": " + RunStepLine(r)); // the reason for a FAIL
            }
        });
        QObject::connect(
            self, &StationPort::unitFinished, self, [&, self, name](const UnitEnd& end) {
                UnitRun* unit = self->unit();
                PrintRunLine(UnitLine(name, unit->startInfo(), end, localTime(end.ended)));
                counts.add(end.verdict);
                if (!options.junitPath.empty()) {
                    const std::string identity = IdentityText(end.identity);
                    suites.push_back(SuiteOf(*unit, name + " unit " + std::to_string(end.unit) +
                                                        (identity.empty() ? "" : " " + identity)));
                    writeReport(false);
                }
            });
        ports.push_back(std::move(port));
    }
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app,
                     [&](const std::string& reason) {
        for (const auto& port : ports) {
            port->stop(reason);
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    for (const auto& port : ports) {
        port->start();
    }
    app.exec();
    ports.clear();

    PrintRunLine(UnitCountsText(counts));
    int code = counts.fail + counts.error > 0 ? kRunStepFailed : kRunAllPassed;
    if (!options.junitPath.empty()) {
        reportProblemSaid = false;
        if (!writeReport(true)) {
            code = kRunUnusable;
        }
    }
    return code;
}

} // namespace kestrova
