// The shift report's command line, and the report over a generated store: the headline as
// text, the page as a file with its charts, a store that cannot be read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sstream>
#include <string>
#include <vector>

#include "headless/report_options.h"
#include "headless/report_run.h"
#include "store/local_day.h"
#include "shift_store_generator.h"

namespace kestrova::test {
namespace {

TEST(ReportOptions, UnderstoodAndRefused) {
    EXPECT_FALSE(WantsReport({"--run", "a.txt", "--port", "simulator"}));
    EXPECT_TRUE(WantsReport({"--html", "a.html", "--report=results.db"}));

    const ReportOptionsResult full = ParseReportOptions(
        {"--report", "results.db", "--html=shift.html", "--from", "2026-03-02", "--to",
         "2026-03-06", "--station", "bench-4", "--unit-key", "imei", "--firmware-key", "fw"});
    ASSERT_EQ(full.error, "");
    EXPECT_EQ(full.options.target, "results.db");
    EXPECT_EQ(full.options.htmlPath, "shift.html");
    EXPECT_EQ(full.options.query.fromDay, "2026-03-02");
    EXPECT_EQ(full.options.query.toDay, "2026-03-06");
    EXPECT_EQ(full.options.query.station, "bench-4");
    EXPECT_EQ(full.options.query.unitKey, "imei");
    EXPECT_EQ(full.options.query.firmwareKey, "fw");
    EXPECT_EQ(full.options.query.capabilityBy, ShiftQuery::Breakdown::None);
    const ReportOptionsResult byDay =
        ParseReportOptions({"--report", "results.db", "--measurements-by", "day"});
    ASSERT_EQ(byDay.error, "");
    EXPECT_EQ(byDay.options.query.capabilityBy, ShiftQuery::Breakdown::Day);

    const ReportOptionsResult plain = ParseReportOptions({"--report", "results.db"});
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.options.query.unitKey, "serial");
    EXPECT_EQ(plain.options.htmlPath, "");

    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"--report"}, "--report needs a value"},
        {{"--report", "r.db", "--station="}, "--station needs a value"},
        {{"--report", "r.db", "--from", "2026-3-2"}, "--from and --to take a day as YYYY-MM-DD"},
        {{"--report", "r.db", "--to", "2026-02-30"}, "--from and --to take a day as YYYY-MM-DD"},
        {{"--report", "r.db", "--from", "2026-03-06", "--to", "2026-03-02"},
         "--from 2026-03-06 is after --to 2026-03-02"},
        {{"--report", "r.db", "--port", "COM3"}, "unknown argument for a report: --port"},
        {{"--report", "r.db", "--measurements-by", "week"},
         "--measurements-by takes station, firmware or day"},
    };
    for (const auto& [args, error] : refused) {
        EXPECT_EQ(ParseReportOptions(args).error, error) << args.back();
    }
}

class ReportRun : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = dir_.filePath(QStringLiteral("results.db")).toStdString();
        ShiftPlan plan;
        plan.units = 400;
        plan.days = 10;
        plan.stepsPerRun = 6;
        ShiftTruth truth;
        ASSERT_EQ(writeShiftStore(*parseStoreTarget(store_).target, plan, truth), "");
    }

    int report(const std::vector<std::string>& args) {
        const ReportOptionsResult parsed = ParseReportOptions(args);
        EXPECT_EQ(parsed.error, "");
        out_.str({});
        err_.str({});
        return WriteShiftReport(parsed.options, "kestrova-tester 1.2.3", out_, err_);
    }

    QTemporaryDir dir_;
    std::string store_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ReportRun, WithoutHtmlTheHeadlineIsPrinted) {
    ASSERT_EQ(report({"--report", store_}), 0) << err_.str();
    const std::string headline =
        "results store " + store_ + ", every day, every station, a unit is one serial, days in " +
        LocalZoneName() + "\n"
        "units 400, first-pass yield 95.0 %, final yield 97.5 %, retests 20\n"
        "runs 421, without a serial 1 (1 passed)\n"
        "not passed 10: failed 10, error 0\n"
        "to repair 10\n"
        "most failing step: keypad scan, 12 of 30 failures (40.0 %)\n";
    EXPECT_EQ(out_.str().substr(0, headline.size()), headline);
    // The measurements' table after it: every finished run's answer time, as a line of its own.
    EXPECT_NE(out_.str().find(headline + "measurements (6 by limit set):\n"
                                         "  answer time [to 300 ms]: n 421, mean "),
              std::string::npos)
        << out_.str();

    ASSERT_EQ(report({"--report", store_, "--measurements-by", "station"}), 0);
    EXPECT_NE(out_.str().find("\n    station-2: n "), std::string::npos) << out_.str();

    ASSERT_EQ(report({"--report", store_, "--from", "2026-01-05", "--to", "2026-01-05"}), 0);
    EXPECT_NE(out_.str().find("units 40,"), std::string::npos) << out_.str();
}

TEST_F(ReportRun, ThePageHoldsTheFiguresAndItsCharts) {
    const std::string page = dir_.filePath(QStringLiteral("shift.html")).toStdString();
    ASSERT_EQ(report({"--report", store_, "--html", page}), 0) << err_.str();
    EXPECT_NE(out_.str().find("report written to " + page), std::string::npos);
    QFile file(QString::fromStdString(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string html = file.readAll().toStdString();
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    std::size_t images = 0;
    for (std::size_t at = html.find("src=\"data:image/svg+xml;base64,"); at != std::string::npos;
         at = html.find("src=\"data:image/svg+xml;base64,", at + 1)) {
        ++images;
    }
    EXPECT_EQ(images, 3u + 2 * 6); // and per measurement and limit set its histogram and days
    EXPECT_NE(html.find("<td>keypad scan</td><td class=\"n\">12</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"n\">400</td><td class=\"n\">95.0 %</td>"
                        "<td class=\"n\">97.5 %</td>"),
              std::string::npos);
}

TEST_F(ReportRun, AStoreThatCannotBeReadIsNamedAndNoPageIsWritten) {
    const std::string missing = dir_.filePath(QStringLiteral("none.db")).toStdString();
    const std::string page = dir_.filePath(QStringLiteral("shift.html")).toStdString();
    EXPECT_EQ(report({"--report", missing, "--html", page}), 1);
    EXPECT_EQ(err_.str().rfind("kestrova-tester: results store " + missing + ": ", 0), 0u)
        << err_.str();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(page)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

} // namespace
} // namespace kestrova::test
