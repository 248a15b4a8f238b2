/*
 * Runs a station on the terminal: it sets up a StationCore, turns its signals into printed lines
 * and maps the outcome to an exit code. The station does the testing and names ports by number;
 * the handlers here turn that number back into a name. Report, ports, logs and connections are all
 * in place before start(), and the event loop then drives everything until a stop request. The
 * stop's result says whether the report was written, and that weighs more in the exit code than
 * the units' verdicts.
 */
#include "headless/station_run.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

#include "framing/display.h"
#include "headless/headless_run.h"
#include "headless/several_ports_run.h"
#include "station/results_target.h"
#include "station/station_core.h"
#include "station/station_opening.h"
#include "headless/stop_signals.h"
#include "verdict/measurement_text.h"
#include "verdict/numbers_text.h"

namespace kestrova {

namespace {

// Qt::ISODate writes whole seconds and, for a local time, no zone offset, as in
// "2024-05-01T14:03:22".
std::string localTime(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate).toStdString();
}

} // namespace

std::string UnitLine(const std::string& port, const UnitStart& start, const UnitEnd& end,
                     const std::string& when, const std::string& retest) {
    // A floating-point duration keeps the fraction: a unit that took 1300 ms gives 1.3, where
    // whole seconds would give 1.
    const double seconds = std::chrono::duration<double>(end.ended - start.started).count();
    const std::string duration = SecondsText(seconds);
    const std::string identity = IdentityText(end.identity);
    std::string line = port + ": unit " + std::to_string(end.unit) + " " +
                       UnitVerdictCaps(end.verdict) + "  " +
                       (identity.empty() ? "(nothing captured)" : identity) + "  " +
                       StepCountsText(UnitStepCounts(end)) + "  " + duration + "  " + when;
    // The optional parts are added in a fixed order, measurements, retest, error, and an empty one
    // leaves no gap behind. The error stays last, after its "--".
    if (!end.measurements.empty()) {
        line += "  " + NameText(measurementsText(end.measurements));
    }
    if (!retest.empty()) {
        line += "  " + retest;
    }
    if (!end.error.empty()) {
        line += "  -- " + end.error;
    }
    return line;
}

// `sink` and `prompt` are borrowed and must outlive the call. The station is destroyed on return,
// so a caller closes the sink after that, as RunSeveralPorts does.
int RunStationHeadless(QCoreApplication& app, const HeadlessOptions& options,
                       const PortConfig& config, const RecordHeader& header, Script script,
                       const UnitStart& base,
                       ResultsSink* sink, OperatorPrompt& prompt, StopSignals& stopSignals) {
    // `script` is moved from here on and must not be used below.
    StationChoices choices{std::move(script), RunOptions{options.repeat, options.stopOnFail},
                           base, sink, options.resultsTarget, options.maxRetests};
    const std::unique_ptr<StationCore> opened = OpenStation(std::move(choices));
    StationCore& station = *opened;
    // Done before a port is added, so a report that cannot be kept ends the run with no unit
    // tested.
    if (!options.junitPath.empty()) {
        std::string error;
        if (!station.keepReport(options.junitPath, options.scriptPath, error)) {
            PrintRunProblem("cannot keep the report " + PrintableForm(options.junitPath) + ": " +
                            PrintableForm(error));
            return kRunUnusable;
        }
    }
    // Connected ahead of addPort(), unlike the handlers below, so a unit held while the ports are
    // being added is reported too.
    QObject::connect(&station, &StationCore::unitHeld, &station,
                     [&station](int port, const std::string& why) {
        PrintRunProblem(station.portName(port) + ": " + why);
    });
    station.setOperatorPrompt(&prompt);
    const bool several = options.ports.size() > 1;
    // The number addPort() returns is the one the station's signals carry. With ports COM3 and
    // COM4, "run.log" becomes "run.COM3.log" and "run.COM4.log"; a single port keeps "run.log".
    for (const std::string& name : options.ports) {
        const int port = station.addPort(name, config);
        if (!options.logPath.empty()) {
            // A copy for each port, because the caller's header is const and the log's must carry
            // the line settings in use.
            RecordHeader logHeader = header;
            logHeader.lineSettings = config.lineSettings;
            station.keepLog(port, DeviceLogPath(options.logPath, name, several), logHeader);
        }
    }
    QObject::connect(&station, &StationCore::waiting, &station, [&station](int port) {
        PrintRunLine(station.portName(port) + ": waiting for a unit");
    });
    // Passed steps print nothing, which keeps the output near one line per unit; the unit line
    // still counts them.
    QObject::connect(&station, &StationCore::stepFinished, &station,
                     [&station](int port, const StepResult& r) {
        if (r.verdict != StepVerdict::Pass) {
            PrintRunLine(station.portName(port) + ": " + RunStepLine(r)); // the reason for a FAIL
        }
    });
    // The same text goes to the terminal and to the end of the unit's log, so the two agree.
    QObject::connect(&station, &StationCore::unitFinished, &station,
                     [&station](int port, const UnitStart& start, const UnitEnd& end) {
        const std::string line = UnitLine(station.portName(port), start, end,
                                          localTime(end.ended), station.retestText(port));
        PrintRunLine(line);
        station.endUnitLog(port, line);
    });
    QObject::connect(&station, &StationCore::retestUnknown, &station,
                     [&station](int port, const std::string& why) {
        PrintRunProblem(station.portName(port) + ": " + kRetestUnknown + " (" +
                        PrintableForm(why) + "); tested as a first test");
    });
    QObject::connect(&station, &StationCore::reportProblem, &station,
                     [](const std::string& error) {
        PrintRunProblem("cannot write the report: " + PrintableForm(error));
    });
    // Starts as true, so only a stop() that returns false makes the run unusable.
    bool reportWritten = true;
    // Heard only while the station is there.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &station,
                     [&](const std::string& reason) {
        reportWritten = station.stop(reason);
        // Queued, so the quit is taken once this handler has returned to the event loop; a direct
        // quit() before exec() has begun would have no effect.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    station.start();
    app.exec();
    // Covers a loop that ended without a stop request: the station is stopped here and the
    // report's outcome still taken. After a request that left it not running, the handler's result
    // stands.
    if (station.running()) {
        reportWritten = station.stop("the station was stopped");
    }

    // Units, not runs: a unit tested again is one unit.
    PrintRunLine(SessionUnitsText(station.units()));
    const UnitCounts& counts = station.counts();
    // Tested before the verdicts: with three failed units and no report written the code is
    // kRunUnusable, not kRunStepFailed.
    if (!reportWritten) {
        return kRunUnusable;
    }
    // One unit in error is enough for kRunStepFailed, while a session stopped with no failed unit
    // and none in error, even one that tested nothing, gives kRunAllPassed.
    return counts.fail + counts.error > 0 ? kRunStepFailed : kRunAllPassed;
}

} // namespace kestrova
