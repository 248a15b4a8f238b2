/*
 * Produces a report from a results store, as text or as an HTML page, and turns each outcome into
 * an exit code. RunReport parses the words, sets up an offscreen application and calls
 * WriteShiftReport, which hands a unit to writeUnitHistory or else settles the settings and the
 * period before it asks for the figures. Both read the store through readStore, which keeps the
 * event loop turning meanwhile. Problems go to `err` before anything is written to `out`, so a
 * failed report leaves `out` empty.
 */
#include "headless/report_run.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>

#include <filesystem>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include "headless/report_period.h"
#include "headless/run_checks.h"
#include "headless/stop_signals.h"

#include "framing/display.h"
#include "platform/proven_file.h"
#include "platform/runtime_folder.h"
#include "platform/same_file.h"
#include "report/capability_text.h"
#include "report/shift_charts.h"
#include "report/shift_page.h"
#include "report/shift_text.h"
#include "state/profile_file.h"
#include "state/settings_io.h"
#include "state/shift_settings.h"
#include "store/shift_reader.h"
#include "store/store_reading.h"
#include "store/store_target.h"

namespace kestrova {
namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// A page's charts: wide enough for a day's ticks, a printed A4 page's width.
const QSize kWideChart(720, 300);
const QSize kChart(720, 280);

// What a reading held by a hung server is given to end after the report has been told: an
// answer already on its way ends at once, a held thread is left behind.
constexpr std::chrono::milliseconds kHeldReadingGrace(250);

// Reads on a thread of its own while the event loop turns, until the answer or a stop
// request; nullopt with `err` told when stopped.
template <typename T>
std::optional<Reading<T>> readStore(const StoreTarget& target, std::chrono::seconds wait,
                                    std::function<Reading<T>(ShiftReader&)> read,
                                    std::ostream& err, StopSignals* stopSignals) {
    QEventLoop waiting;
    std::optional<Reading<T>> answer;
    std::string stopped;
    // The callback writes to this function's locals by reference, so it must not be called after
    // the return. Callers tell three outcomes apart: no answer (stopped, already told), an answer
    // without a value (its error says why) and an answer with one.
    const std::shared_ptr<StoreReading> started = StoreReading::start<T>(
        target, wait, std::move(read), [&](const Reading<T>& told) {
            answer = told;
            waiting.quit();
        });
    if (stopSignals != nullptr) {
        // With the loop as its context the connection ends when `waiting` is destroyed, so a later
        // stop request cannot reach these locals.
        QObject::connect(stopSignals, &StopSignals::stopRequested, &waiting,
                         [&](const std::string& reason) {
                             stopped = reason;
                             waiting.quit();
                         });
    }
    // A quit() before exec() has no effect, so the loop is entered only while the answer is still
    // to come; otherwise it would wait for a call already made.
    if (!answer) {
        waiting.exec();
    }
    // The answer is tested, not the stop: one that arrived together with a stop request is still
    // used.
    if (!answer) {
        started->drop();
        err << "kestrova-tester: report " << stopped << '\n';
    }
    return answer;
}

std::string settingsFileOf(const ReportOptions& options) {
    return options.settingsPath.empty()
               ? GetIniFileName(QCoreApplication::applicationFilePath().toStdString())
               : options.settingsPath;
}

int writeUnitHistory(const ReportOptions& options, const StoreTarget& target, std::ostream& out,
                     std::ostream& err, StopSignals* stopSignals) {
    // The reading function carries copies of the words, as it runs on another thread that a hung
    // server can hold after the options are gone.
    const std::optional<Reading<UnitHistory>> answer = readStore<UnitHistory>(
        target, options.answerWait,
        [key = options.query.unitKey, unit = options.unit,
         firmware = options.query.firmwareKey](ShiftReader& reader) {
            return reader.history(key, unit, firmware);
        },
        err, stopSignals);
    if (!answer) {
        return kFailed;
    }
    if (!answer->value) {
        err << "kestrova-tester: " << answer->error << '\n';
        return kFailed;
    }
    // The store was read well but has no run of the unit; that counts as a failure, not as an
    // empty report.
    if (answer->value->runs.empty()) {
        err << "kestrova-tester: " << noSuchUnitText(*answer->value, target.shown) << '\n';
        return kFailed;
    }
    out << unitHistoryText(*answer->value, target.shown, options.query.firmwareKey);
    return 0;
}

} // namespace

int WriteShiftReport(const ReportOptions& asked, const std::string& program, std::ostream& out,
                     std::ostream& err, StopSignals* stopSignals) {
    const TargetParse target = parseStoreTarget(asked.target);
    if (!target.target) {
        err << "kestrova-tester: " << target.error << '\n';
        return kFailed;
    }
    // Decided before the settings are touched: a history has no shift period, so a faulty settings
    // file does not stop it.
    if (!asked.unit.empty()) {
        return writeUnitHistory(asked, *target.target, out, err, stopSignals);
    }
    const std::string settingsFile = settingsFileOf(asked);
    // Checked before the store is read: the page may not replace the settings file, named or
    // default, or a file of the store it is made from. Text output writes no file and skips this.
    if (!asked.htmlPath.empty()) {
        std::vector<RoleFile> inputs{{"the settings file", settingsFile}};
        for (const std::string& file : storeFiles(*target.target)) {
            inputs.push_back({"the results store", file});
        }
        if (const auto overlap = OutputOverInput(inputs, {{"--html", asked.htmlPath}})) {
            err << "kestrova-tester: " << *overlap << '\n';
            return kUsageError;
        }
    }
    // The line's shifts and time zone: its problems said once, here.
    if (!asked.settingsPath.empty()) {
        // Only a file named with --settings has to pass this; the default one beside the program
        // is read below without it.
        if (const auto problem = SettingsFileProblem(asked.settingsPath)) {
            err << "kestrova-tester: cannot read the settings file "
                << PrintableForm(asked.settingsPath) << ": " << *problem << '\n';
            return kUsageError;
        }
    }
    const ProfileText profile = ProfileFile(std::filesystem::u8path(settingsFile)).read();
    // A copy, because resolveReportPeriod writes dates and bounds into the query while `asked`
    // stays as given.
    ReportOptions options = asked;
    const ReportPeriod period = resolveReportPeriod(
        options, readShiftSettings(profile),
        asked.now.isValid() ? asked.now.toUTC() : QDateTime::currentDateTimeUtc());
    // These are told and the report goes on; only period.error below ends it.
    for (const std::string& problem : period.problems) {
        err << "kestrova-tester: " << PrintableForm(problem) << '\n';
    }
    if (!period.error.empty()) {
        err << "kestrova-tester: " << PrintableForm(period.error) << '\n';
        return kUsageError;
    }
    const std::optional<Reading<ShiftFigures>> answer = readStore<ShiftFigures>(
        *target.target, options.answerWait,
        [query = options.query](ShiftReader& reader) { return reader.figures(query); }, err,
        stopSignals);
    if (!answer) {
        return kFailed;
    }
    const Reading<ShiftFigures>& reading = *answer;
    if (!reading.value) {
        err << "kestrova-tester: " << reading.error << '\n';
        return kFailed;
    }
    const ShiftFigures& figures = *reading.value;
    if (!figures.stationKnown) {
        // Not "units 0": a name mistyped would read as a station that tested nothing.
        err << "kestrova-tester: " << noSuchStationText(figures.query.station, target.target->shown)
            << '\n';
        return kFailed;
    }
    if (options.htmlPath.empty()) {
        out << shiftHeadline(figures, target.target->shown) << CapabilityText(figures);
        return 0;
    }
    ShiftPageCharts charts;
    charts.yieldPerDay = chartSvg(yieldPerDayChart(figures), kWideChart);
    charts.pareto = chartSvg(paretoChart(figures), kChart);
    charts.unitTime = chartSvg(unitTimeChart(figures), kChart);
    // Both lists grow in step, so entry i of the histograms and of the trends belongs to
    // figures.capability[i].
    for (const MeasurementCapability& measured : figures.capability) {
        charts.histograms.push_back(chartSvg(histogramChart(measured), kChart));
        charts.trends.push_back(chartSvg(measurementTrendChart(measured), kChart));
    }
    const ShiftPageFacts facts{
        target.target->shown,
        QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(), program};
    std::string problem;
    // The headline waits until the page is written, so "report written to" is not said of a failed
    // write.
    if (!WriteFileProven(options.htmlPath, shiftPage(figures, charts, facts), problem)) {
        err << "kestrova-tester: cannot write the report " << problem << '\n';
        return kFailed;
    }
    out << shiftHeadline(figures, target.target->shown) << CapabilityText(figures)
        << "report written to "
        << options.htmlPath << '\n';
    return 0;
}

int RunReport(int argc, char** argv, const std::string& program) {
    // argv[0] is the program's name, which the parser would refuse as unknown. A wrong command
    // line ends here, before an application is made.
    const ReportOptionsResult parsed =
        ParseReportOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "kestrova-tester: " << parsed.error << '\n' << ReportUsage();
        return kUsageError;
    }
    // The charts are drawn, never shown: no display is needed, whatever the session has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ProvideRuntimeFolder();
    // Qt picks its platform while the application is constructed, so the variable has to be set by
    // now.
    QApplication app(argc, argv);
    // Before the reading's thread starts, so that thread never takes a stop request.
    StopSignals stopSignals(&app);
    const int code = WriteShiftReport(parsed.options, program, std::cout, std::cerr, &stopSignals);
    // A hung server's connection can be neither closed nor waited for.
    EndNowIfStoreReadingsHeld(code, kHeldReadingGrace);
    return code;
}

} // namespace kestrova
