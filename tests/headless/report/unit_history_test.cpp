// A unit's history on the command line: --report TARGET --unit SERIAL lists every run of the
// unit in local time with its station, operator, verdict, failing step and reason and
// firmware; a unit the store has no run of is said so (exit 1), as is a station it never saw.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <sstream>
#include <string>
#include <vector>

#include "headless/report_options.h"
#include "headless/report_run.h"
#include "report_call.h"
#include "store/local_day.h"
#include "unit_runs_store.h"

namespace kestrova::test {
namespace {

// Runs the command-line history of one unit against a small store written for each test, and
// checks the listing, the answers for an unknown unit or station, and the options refused beside
// --unit. The fixture hands truth_ to the store's writer and the tests build their expected lines
// from it, so names and reasons are not repeated as literals. Expected times come from localText,
// which prints a QDateTime in the zone it already carries and converts nothing.
std::string localText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

class UnitHistoryReport : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = dir_.filePath(QStringLiteral("results.db")).toStdString();
        ASSERT_EQ(writeUnitRunsStore(store_, truth_), "");
    }

    // Clears both streams before reporting, so a test may call it several times and check each
    // call by itself.
    int report(const std::vector<std::string>& args) { return reportCalled(args, out_, err_); }

    QTemporaryDir dir_;
    std::string store_;
    UnitRunsTruth truth_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(UnitHistoryReport, EveryRunOfTheUnitInLocalTime) {
    ASSERT_EQ(report({"--report", store_, "--unit", truth_.retestedUnit}), 0) << err_.str();
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // One heading line and one line per run. The check is fatal because the lines below index into
    // the vector, which would be out of range if the listing were short.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRetestedRuns) + 1) << out_.str();
    EXPECT_EQ(lines[0], "results store " + store_ + ", serial " + truth_.retestedUnit + ": " +
                            std::to_string(kRetestedRuns) + " runs, times in " + LocalZoneName());
    // Runs are listed oldest first. A failed run adds its step and reason before the firmware,
    // while a passed one goes straight from verdict to firmware.
    EXPECT_EQ(lines[1], localText(retestedRunStart(0)) +
                            "  bench-1  COM41  operator Anna Weber  fail  at " +
                            truth_.failingStep + ": " + truth_.failingReason + "  firmware=01.02");
    EXPECT_EQ(lines[2], localText(retestedRunStart(1)) +
                            "  bench-2  COM41  operator Jonas Brandt  pass  firmware=01.02");
    // The last line is checked only by its start time and failing step, which is enough to show
    // that the order holds to the end of the list.
    EXPECT_EQ(lines.back().rfind(localText(retestedRunStart(kRetestedRuns - 1)), 0), 0u);
    EXPECT_NE(lines.back().find("  fail  at " + truth_.failingStep), std::string::npos);
    EXPECT_EQ(err_.str(), "");
}

TEST_F(UnitHistoryReport, NoSuchUnitAndNoSuchStation) {
    // An unknown serial exits with 1 and prints nothing on standard output, so a caller cannot
    // take it for an empty history.
    EXPECT_EQ(report({"--report", store_, "--unit", "KTPP-NEVER"}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "kestrova-tester: no such unit: no run in results store " + store_ +
                              " has serial KTPP-NEVER\n");

    EXPECT_EQ(report({"--report", store_, "--station", "bench-9"}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "kestrova-tester: no such station: bench-9 (results store " + store_ +
                              " has no run of it)\n");
    // A station the store knows, with no unit in the period, is counted as it is.
    EXPECT_EQ(report({"--report", store_, "--station", "bench-1", "--from", "2020-01-01", "--to",
                      "2020-01-01"}),
              0)
        << err_.str();
    // The leading line break ties the match to the start of a line; the headline comes before it.
    EXPECT_NE(out_.str().find("\nunits 0,"), std::string::npos) << out_.str();
}

TEST(UnitHistoryOptions, UnderstoodAndRefused) {
    const ReportOptionsResult unit =
        ParseReportOptions({"--report", "r.db", "--unit", "KTPP1", "--unit-key", "imei"});
    ASSERT_EQ(unit.error, "");
    EXPECT_EQ(unit.options.unit, "KTPP1");
    EXPECT_EQ(unit.options.query.unitKey, "imei");
    // Apart from the missing value, each row adds one option that --unit excludes, and all get the
    // same message: a history covers every run of the unit, so a period, a station or a page does
    // not apply.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"--report", "r.db", "--unit"}, "--unit needs a value"},
        {{"--report", "r.db", "--unit", "K", "--html", "a.html"},
         "--unit lists every run of the unit as text: leave out --html, --from, --to, --day, "
         "--shift and --station"},
        {{"--report", "r.db", "--unit", "K", "--station", "b"},
         "--unit lists every run of the unit as text: leave out --html, --from, --to, --day, "
         "--shift and --station"},
        {{"--report", "r.db", "--unit", "K", "--shift", "last"},
         "--unit lists every run of the unit as text: leave out --html, --from, --to, --day, "
         "--shift and --station"},
    };
    for (const auto& [args, error] : refused) {
        EXPECT_EQ(ParseReportOptions(args).error, error) << args.back();
    }
}

} // namespace
} // namespace kestrova::test
