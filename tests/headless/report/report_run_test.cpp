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
#include "report_call.h"
#include "store/local_day.h"
#include "shift_store_generator.h"

namespace kestrova::test {
namespace {

// Checks the shift report in two stages: how its arguments are parsed or refused, and what the
// report prints or writes over a generated SQLite store. ReportRun builds a new store for each
// test, and the tests compare the printed text, the HTML page and the exit code with figures that
// follow from the generator's plan. ShiftReportRun adds a settings file with shifts and a time
// zone, and sets the clock between parsing and reporting. Both fixtures keep the two output
// streams as members, and each report clears them first, so they hold the latest call's output
// alone.
TEST(ReportOptions, UnderstoodAndRefused) {
    // The option may stand anywhere among the arguments and in either form, "--report X" or
    // "--report=X"; other options do not make it a report.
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
    // With no --measurements-by the measurements are not broken down, so the default has to be
    // None and not one of the three kinds.
    EXPECT_EQ(full.options.query.capabilityBy, ShiftQuery::Breakdown::None);
    const ReportOptionsResult byDay =
        ParseReportOptions({"--report", "results.db", "--measurements-by", "day"});
    ASSERT_EQ(byDay.error, "");
    EXPECT_EQ(byDay.options.query.capabilityBy, ShiftQuery::Breakdown::Day);

    // The name is kept as typed and not looked up: which shifts exist is known only once the
    // settings file is read, when the report runs.
    const ReportOptionsResult shift = ParseReportOptions(
        {"--report", "results.db", "--shift", "Night", "--settings", "line.INI"});
    ASSERT_EQ(shift.error, "");
    EXPECT_EQ(shift.options.shift, "Night");
    EXPECT_EQ(shift.options.settingsPath, "line.INI");
    // The two words pass through unresolved, because the day they mean depends on the line's time
    // zone and the clock, which parsing does not have.
    const ReportOptionsResult words =
        ParseReportOptions({"--report", "results.db", "--from", "yesterday", "--to", "today"});
    ASSERT_EQ(words.error, "");
    EXPECT_EQ(words.options.query.fromDay, "yesterday");
    EXPECT_EQ(ParseReportOptions({"--report", "r.db", "--day", "yesterday"}).options.day,
              "yesterday");

    // The unit key falls back to "serial", and an empty htmlPath is what makes the report plain
    // text.
    const ReportOptionsResult plain = ParseReportOptions({"--report", "results.db"});
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.options.query.unitKey, "serial");
    EXPECT_EQ(plain.options.htmlPath, "");

    // Each row pairs arguments with the exact message. A missing value and an empty one after "="
    // are refused alike. Days must have two-digit months and days and must exist: 2026-3-2 fails
    // on its form, 2026-02-30 on the calendar. --day and --shift each set a whole period, so
    // neither mixes with another period option.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"--report"}, "--report needs a value"},
        {{"--report", "r.db", "--station="}, "--station needs a value"},
        {{"--report", "r.db", "--from", "2026-3-2"},
         "--from and --to take a day as YYYY-MM-DD, today or yesterday"},
        {{"--report", "r.db", "--to", "2026-02-30"},
         "--from and --to take a day as YYYY-MM-DD, today or yesterday"},
        {{"--report", "r.db", "--day", "monday"},
         "--day takes a day as YYYY-MM-DD, today or yesterday"},
        {{"--report", "r.db", "--day", "today", "--from", "2026-03-02"},
         "--day is a period of its own: not with --from or --to"},
        {{"--report", "r.db", "--shift", "last", "--to", "yesterday"},
         "--shift is a period of its own: not with --from, --to or --day"},
        {{"--report", "r.db", "--shift", "this", "--day", "2026-03-02"},
         "--shift is a period of its own: not with --from, --to or --day"},
        {{"--report", "r.db", "--shift="}, "--shift needs a value"},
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

// Gives each test its own store in a temporary folder that is removed with the fixture, so no test
// sees a page or store left by another.
class ReportRun : public ::testing::Test {
protected:
    // Writes 400 units over 10 days, 40 a day, with six steps a run. The expected figures in the
    // tests are literals that depend on these numbers, so a change here means working them out
    // again. A failed write is fatal, and googletest then skips the test's body.
    void SetUp() override {
        store_ = dir_.filePath(QStringLiteral("results.db")).toStdString();
        ShiftPlan plan;
        plan.units = 400;
        plan.days = 10;
        plan.stepsPerRun = 6;
        ShiftTruth truth;
        ASSERT_EQ(writeShiftStore(*parseStoreTarget(store_).target, plan, truth), "");
    }

    int report(const std::vector<std::string>& args) { return reportCalled(args, out_, err_); }

    QTemporaryDir dir_;
    std::string store_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ReportRun, WithoutHtmlTheHeadlineIsPrinted) {
    ASSERT_EQ(report({"--report", store_}), 0) << err_.str();
    // The figures must agree with each other: 380 of 400 units pass first time (95.0 %) and 390 in
    // the end (97.5 %), leaving 10 not passed. The 400 first runs, 20 retests and one run without
    // a serial make 421. The 20 first failures and 10 failed retests make the 30 failures, of
    // which 12 are 40.0 %.
    const std::string headline =
        "results store " + store_ + ", every day, every station, a unit is one serial, days in " +
        LocalZoneName() + "\n"
        "units 400, first-pass yield 95.0 %, final yield 97.5 %, retests 20\n"
        "runs 421, without a serial 1 (1 passed)\n"
        "not passed 10: failed 10, error 0\n"
        "to repair 10\n"
        "most failing step: keypad scan, 12 of 30 failures (40.0 %)\n";
    // Only the start is compared, since the measurements follow. substr stops at the end of a
    // shorter text, so a cut-off output fails the comparison instead of throwing.
    EXPECT_EQ(out_.str().substr(0, headline.size()), headline);
    // The measurements' table after it: every finished run's answer time, as a line of its own.
    EXPECT_NE(out_.str().find(headline + "measurements (6 by limit set):\n"
                                         "  answer time [to 300 ms]: n 421, mean "),
              std::string::npos)
        << out_.str();

    // The line break and four spaces in the expected text tie the station to a breakdown line
    // under a measurement, not to a mention elsewhere.
    ASSERT_EQ(report({"--report", store_, "--measurements-by", "station"}), 0);
    EXPECT_NE(out_.str().find("\n    station-2: n "), std::string::npos) << out_.str();

    // Both days are inclusive, so the same day twice is one whole day: 400 units / 10 days = 40.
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
    // Counts the charts embedded as data in the page. Each search starts one past the last hit,
    // without which it would find the same image for ever.
    for (std::size_t at = html.find("src=\"data:image/svg+xml;base64,"); at != std::string::npos;
         at = html.find("src=\"data:image/svg+xml;base64,", at + 1)) {
        ++images;
    }
    // Six limit sets with two charts each, plus three for the page as a whole, make 15.
    EXPECT_EQ(images, 3u + 2 * 6); // and per measurement and limit set its histogram and days
    EXPECT_NE(html.find("<td>keypad scan</td><td class=\"n\">12</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"n\">400</td><td class=\"n\">95.0 %</td>"
                        "<td class=\"n\">97.5 %</td>"),
              std::string::npos);
}

// A shift's runs are those between its start and end in the line's zone, told in the
// headline with its local times: the same figures as the UTC bounds the shift has there, and
// not those of the same clock times in UTC.
class ShiftReportRun : public ReportRun {
protected:
    // The base must come first, as it sets the store path that every report here reads. New York
    // is five hours behind UTC in January, so a report that ignored the zone would pick other
    // runs.
    void SetUp() override {
        ReportRun::SetUp();
        settings_ = dir_.filePath(QStringLiteral("line.INI")).toStdString();
        writeSettings("[Line]\r\nShifts=06:00 Early,14:00 Late,22:00 Night\r\n"
                      "TimeZone=America/New_York\r\n");
    }

    // Replaces the whole file, so a test can change the settings between two reports. The file is
    // closed when the function returns, before a report reads it. It is opened without text mode,
    // so the line ends stay as given.
    void writeSettings(const std::string& text) {
        QFile file(QString::fromStdString(settings_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // Parses like the command line, then fixes the current time, which no argument can set;
    // "last", "this" and "yesterday" would otherwise depend on the day the test runs. `now` is ISO
    // text ending in Z, so it is UTC.
    int reportAt(std::vector<std::string> args, const char* now) {
        args.insert(args.end(), {"--report", store_, "--settings", settings_});
        const ReportOptionsResult parsed = ParseReportOptions(args);
        EXPECT_EQ(parsed.error, "");
        ReportOptions options = parsed.options;
        options.now = QDateTime::fromString(QString::fromLatin1(now), Qt::ISODate);
        return run(options);
    }

    // The figures of runs started in [from, before), UTC.
    std::string figuresBetween(const std::string& from, const std::string& before) {
        ReportOptions options = ParseReportOptions({"--report", store_}).options;
        options.query.startedFrom = from;
        options.query.startedBefore = before;
        EXPECT_EQ(run(options), 0) << err_.str();
        return afterHeadline(out_.str());
    }

    int run(const ReportOptions& options) {
        out_.str({});
        err_.str({});
        return WriteShiftReport(options, "kestrova-tester 1.2.3", out_, err_);
    }

    // Splits at the first line break: "a\nb" gives "a" here and "b" from afterHeadline. Without a
    // line break both return the whole text, since npos + 1 wraps to 0.
    static std::string headline(const std::string& text) { return text.substr(0, text.find('\n')); }
    static std::string afterHeadline(const std::string& text) {
        return text.substr(text.find('\n') + 1);
    }

    std::string settings_;
};

TEST_F(ShiftReportRun, AShiftAndYesterdayAreTheLinesLocalTimes) {
    // 15:00 in New York on the 5th: the Late shift; the last one is the Early, 11:00 to 19:00 UTC.
    ASSERT_EQ(reportAt({"--shift", "last"}, "2026-01-05T20:00:00Z"), 0) << err_.str();
    // Copied now because the figuresBetween calls below overwrite out_.
    const std::string lastShift = out_.str();
    EXPECT_EQ(headline(lastShift),
              "results store " + store_ +
                  ", shift Early of 2026-01-05, 2026-01-05 06:00 to 2026-01-05 14:00 "
                  "(America/New_York), every station, a unit is one serial, days in "
                  "America/New_York");
    EXPECT_EQ(err_.str(), "");
    const std::string early =
        figuresBetween("2026-01-05T11:00:00.000Z", "2026-01-05T19:00:00.000Z");
    EXPECT_EQ(afterHeadline(lastShift), early);
    // Shows that the zone matters for this data: reading 06:00 to 14:00 as UTC gives other
    // figures, so the match above cannot come from ignoring the zone.
    EXPECT_NE(early, figuresBetween("2026-01-05T06:00:00.000Z", "2026-01-05T14:00:00.000Z"));

    // A shift's name matches whatever its case. At 15:00 local time the Early shift of that day
    // has ended, so naming it gives the same report as "last", headline included.
    ASSERT_EQ(reportAt({"--shift", "early"}, "2026-01-05T20:00:00Z"), 0) << err_.str();
    EXPECT_EQ(out_.str(), lastShift);

    // 22:00 on the 6th there: yesterday is the 5th, 05:00 UTC to 05:00 UTC.
    ASSERT_EQ(reportAt({"--day", "yesterday"}, "2026-01-07T03:00:00Z"), 0) << err_.str();
    EXPECT_EQ(headline(out_.str()),
              "results store " + store_ +
                  ", yesterday, 2026-01-05, every station, a unit is one serial, days in "
                  "America/New_York");
    EXPECT_EQ(afterHeadline(out_.str()),
              figuresBetween("2026-01-05T05:00:00.000Z", "2026-01-06T05:00:00.000Z"));
}

TEST_F(ShiftReportRun, ThePageNamesTheShiftWithItsLocalTimes) {
    const std::string page = dir_.filePath(QStringLiteral("shift.html")).toStdString();
    ASSERT_EQ(reportAt({"--shift", "this", "--html", page}, "2026-01-05T20:00:00Z"), 0)
        << err_.str();
    QFile file(QString::fromStdString(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string html = file.readAll().toStdString();
    EXPECT_NE(html.find("<h1>Shift report: shift Late of 2026-01-05, 2026-01-05 14:00 to "
                        "2026-01-05 22:00 (America/New_York), every station</h1>"),
              std::string::npos);
}

TEST_F(ShiftReportRun, WhatTheSettingsGetWrongIsSaidOnce) {
    // Parsing accepts the name, and the report refuses it once the settings list the shifts. Such
    // a mistake exits with 2, while a store that cannot be read exits with 1.
    EXPECT_EQ(reportAt({"--shift", "Lunch"}, "2026-01-05T20:00:00Z"), 2);
    EXPECT_EQ(err_.str(), "kestrova-tester: --shift Lunch: no shift of that name; the shifts are "
                          "Early, Late, Night\n");

    // One bad entry drops the whole list, even the valid Early: without Late's start nobody can
    // tell where Early ends. The unknown zone falls back to the system's, but --shift has nothing
    // left to use and ends the report.
    writeSettings("[Line]\r\nShifts=06:00 Early,25:00 Late\r\nTimeZone=Mars/Base\r\n");
    EXPECT_EQ(reportAt({"--shift", "this"}, "2026-01-05T20:00:00Z"), 2);
    EXPECT_EQ(err_.str(),
              "kestrova-tester: [Line] Shifts: \"25:00 Late\" does not start with a time from "
              "00:00 to 23:59\n"
              "kestrova-tester: [Line] Shifts: no shifts are used until it is put right: a shift "
              "is a whole local day\n"
              "kestrova-tester: [Line] TimeZone: no time zone is named \"Mars/Base\" on this "
              "machine; the system's zone (" +
                  LocalZoneName() +
                  ") is used\n"
                  "kestrova-tester: --shift needs the settings file's [Line] Shifts put right "
                  "first\n");
    // Days still come, in the system's zone, the problems said once.
    ASSERT_EQ(reportAt({"--day", "2026-01-05"}, "2026-01-05T20:00:00Z"), 0);
    EXPECT_NE(out_.str().find(", 2026-01-05, every station"), std::string::npos) << out_.str();
    // First and last position agree when the zone is named no more than once.
    EXPECT_EQ(err_.str().find("Mars/Base"), err_.str().rfind("Mars/Base"));

    // With no Shifts line the local day counts as one shift. 20:00 UTC is 21:00 in Berlin on the
    // 5th, so the last finished one is the 4th, midnight to midnight.
    writeSettings("[Line]\r\nTimeZone=Europe/Berlin\r\n");
    ASSERT_EQ(reportAt({"--shift", "last"}, "2026-01-05T20:00:00Z"), 0) << err_.str();
    EXPECT_NE(out_.str().find(", 2026-01-04, 2026-01-04 00:00 to 2026-01-05 00:00 (Europe/Berlin)"),
              std::string::npos)
        << out_.str();
}

TEST_F(ReportRun, AStoreThatCannotBeReadIsNamedAndNoPageIsWritten) {
    const std::string missing = dir_.filePath(QStringLiteral("none.db")).toStdString();
    const std::string page = dir_.filePath(QStringLiteral("shift.html")).toStdString();
    EXPECT_EQ(report({"--report", missing, "--html", page}), 1);
    EXPECT_EQ(err_.str().rfind("kestrova-tester: results store " + missing + ": ", 0), 0u)
        << err_.str();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(page)));
    // Opening an SQLite file for writing would create it, so this checks that a mistyped path
    // leaves no empty store behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

} // namespace
} // namespace kestrova::test
