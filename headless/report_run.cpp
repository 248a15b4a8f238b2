#include "headless/report_run.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>

#include <chrono>
#include <iostream>
#include <optional>
#include <vector>

#include "headless/stop_signals.h"

#include "platform/proven_file.h"
#include "platform/runtime_folder.h"
#include "platform/same_file.h"
#include "report/capability_text.h"
#include "report/shift_charts.h"
#include "report/shift_page.h"
#include "report/shift_text.h"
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

} // namespace

int WriteShiftReport(const ReportOptions& options, const std::string& program, std::ostream& out,
                     std::ostream& err, StopSignals* stopSignals) {
    const TargetParse target = parseStoreTarget(options.target);
    if (!target.target) {
        err << "kestrova-tester: " << target.error << '\n';
        return kFailed;
    }
    if (!options.htmlPath.empty()) {
        std::vector<RoleFile> store;
        for (const std::string& file : storeFiles(*target.target)) {
            store.push_back({"the results store", file});
        }
        if (const auto overlap = OutputOverInput(store, {{"--html", options.htmlPath}})) {
            err << "kestrova-tester: " << *overlap << '\n';
            return kUsageError;
        }
    }
    QEventLoop waiting;
    std::optional<Reading<ShiftFigures>> answer;
    std::string stopped;
    const std::shared_ptr<StoreReading> started = StoreReading::start<ShiftFigures>(
        *target.target, options.answerWait,
        [query = options.query](ShiftReader& reader) { return reader.figures(query); },
        [&](const Reading<ShiftFigures>& told) {
            answer = told;
            waiting.quit();
        });
    if (stopSignals != nullptr) {
        QObject::connect(stopSignals, &StopSignals::stopRequested, &waiting,
                         [&](const std::string& reason) {
                             stopped = reason;
                             waiting.quit();
                         });
    }
    if (!answer) {
        waiting.exec();
    }
    if (!answer) {
        started->drop();
        err << "kestrova-tester: report " << stopped << '\n';
        return kFailed;
    }
    const Reading<ShiftFigures>& reading = *answer;
    if (!reading.value) {
        err << "kestrova-tester: " << reading.error << '\n';
        return kFailed;
    }
    const ShiftFigures& figures = *reading.value;
    if (options.htmlPath.empty()) {
        out << shiftHeadline(figures, target.target->shown) << CapabilityText(figures);
        return 0;
    }
    ShiftPageCharts charts;
    charts.yieldPerDay = chartSvg(yieldPerDayChart(figures), kWideChart);
    charts.pareto = chartSvg(paretoChart(figures), kChart);
    charts.unitTime = chartSvg(unitTimeChart(figures), kChart);
    for (const MeasurementCapability& measured : figures.capability) {
        charts.histograms.push_back(chartSvg(histogramChart(measured), kChart));
        charts.trends.push_back(chartSvg(measurementTrendChart(measured), kChart));
    }
    const ShiftPageFacts facts{
        target.target->shown,
        QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(), program};
    std::string problem;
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
    const ReportOptionsResult parsed =
        ParseReportOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "kestrova-tester: " << parsed.error << '\n' << ReportUsage();
        return kUsageError;
    }
    // The charts are drawn, never shown: no display is needed, whatever the session has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ProvideRuntimeFolder();
    QApplication app(argc, argv);
    // Before the reading's thread starts, so that thread never takes a stop request.
    StopSignals stopSignals(&app);
    const int code = WriteShiftReport(parsed.options, program, std::cout, std::cerr, &stopSignals);
    // A hung server's connection can be neither closed nor waited for.
    EndNowIfStoreReadingsHeld(code, kHeldReadingGrace);
    return code;
}

} // namespace kestrova
