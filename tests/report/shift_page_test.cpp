// The report page and the headline text: every value from the store escaped, nothing that
// runs or is fetched, the charts inside the page, the figures where they belong.
#include <gtest/gtest.h>

#include <QChart>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include "report/capability_text.h"
#include "report/html_text.h"
#include "report/shift_charts.h"
#include "report/shift_page.h"
#include "report/shift_text.h"

namespace kestrova::test {
namespace {

// Drives the report page, the plain texts and the charts with figures filled by hand, many of
// their texts being one string that would run as script if it went out raw. The page is checked by
// searching and counting: the raw string must be absent, and its escaped form must appear at least
// a given number of times. The headline and the measurements' text are compared whole, so each
// figure and its rounding counts. Lower-casing the output first makes the searches for script tags
// blind to case.
std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, and char may be signed, hence the
    // unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Holds both angle brackets, the ampersand and both quotes. Escaping the ampersand after the
// others would spoil their entities and miss kEscaped.
const std::string kHostile = "<script>alert('x')</script>&\"";
const std::string kEscaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;";

// Figures whose every text came from a device, an operator or a script, all hostile.
ShiftFigures hostileFigures() {
    ShiftFigures figures;
    figures.query.station = kHostile;
    figures.query.unitKey = kHostile;
    figures.query.firmwareKey = kHostile;
    // 4 runs of 3 units: 2 passed at first, 1 in the end, 1 retest. The differing counts keep the
    // two yields apart in the page, 66.7 % and 33.3 %.
    figures.total = {4, 3, 2, 1, 1, 0, 0};
    const GroupTally group{kHostile, figures.total};
    figures.days = {{"2026-03-02", figures.total}};
    figures.firmware = {group};
    figures.stations = {group};
    figures.pareto = {{kHostile, 2, 1.0, 1.0}};
    figures.stepFailures = 2;
    figures.unitTime = {{kHostile, 3, 61.0, 70.0}};
    figures.toRepair = {{kHostile, kHostile, kHostile, UnitVerdict::Fail, kHostile}};
    figures.stepErrors = {{kHostile, 1}};
    figures.stepErrorCount = 1;
    return figures;
}

TEST(HtmlText, EscapesWhatHtmlReads) {
    EXPECT_EQ(htmlEscaped(kHostile), kEscaped);
    EXPECT_EQ(htmlEscaped("KTPP 01.02"), "KTPP 01.02");
    EXPECT_EQ(PercentText(0.975), "97.5 %");
    EXPECT_EQ(SecondsText(61.04), "61.0 s");
}

TEST(ShiftPage, EveryStoreValueIsEscapedAndNothingRunsOrIsFetched) {
    const ShiftFigures figures = hostileFigures();
    const std::string page =
        shiftPage(figures, {"<svg>a</svg>", "<svg>b</svg>", ""}, {kHostile, kHostile, kHostile});
    EXPECT_EQ(lower(page).find("<script"), std::string::npos);
    EXPECT_EQ(page.find(kHostile), std::string::npos);
    // Station, unit key, firmware key, Pareto, unit time, repair (five columns), the facts...
    EXPECT_GE(occurrences(page, kEscaped), 14u);
    for (const char* fetched : {"http:", "https:", "<link", "@import", "url("}) {
        EXPECT_EQ(lower(page).find(fetched), std::string::npos) << fetched;
    }
    // Two charts as images inside the page, the empty one left out.
    EXPECT_EQ(occurrences(page, "<img "), 2u);
    // The chart sits in the image's own source as Base64, so showing it needs no second file.
    EXPECT_NE(page.find("src=\"data:image/svg+xml;base64,PHN2Zz5hPC9zdmc+\""), std::string::npos);
    EXPECT_NE(page.find("size: A4"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"n\">66.7 %</td><td class=\"n\">33.3 %</td>"),
              std::string::npos); // first-pass 2 of 3 units, final 1 of 3
}

TEST(ShiftPage, TheHeadlineTellsUnitsYieldsAndTheWorstStep) {
    ShiftFigures figures;
    figures.query.fromDay = "2026-03-02";
    figures.query.toDay = "2026-03-06";
    // 1000 units in 1050 runs leave 50 retests; 950 and 975 of 1000 give 95.0 % and 97.5 %, and
    // the 25 not passed are 20 failed and 5 in error.
    figures.total = {1050, 1000, 950, 975, 50, 0, 0, 20, 5, 0};
    // The first entry is named as the most failing although the second has more failures, so the
    // headline relies on the order of the list: 20 of 50 is 40.0 %.
    figures.pareto = {{"keypad scan", 20, 0.4, 0.4}, {"beeper", 30, 0.6, 1.0}};
    figures.stepFailures = 50;
    // Errors are counted apart from failures: 7 and 2 make the 9, outside the 50.
    figures.stepErrors = {{"ask serial", 7}, {"display", 2}};
    figures.stepErrorCount = 9;
    // Only the number of units to repair reaches the headline, so empty entries will do.
    figures.toRepair.resize(25);
    EXPECT_EQ(shiftHeadline(figures, "results.db"),
              "results store results.db, 2026-03-02 to 2026-03-06, every station, a unit is one "
              "serial\n"
              "units 1000, first-pass yield 95.0 %, final yield 97.5 %, retests 50\n"
              "runs 1050, without a serial 0 (0 passed)\n"
              "not passed 25: failed 20, error 5\n"
              "to repair 25\n"
              "most failing step: keypad scan, 20 of 50 failures (40.0 %)\n"
              "steps ended in an error (no failures): 9, most at ask serial (7)\n");
}

// A measurement whose every text came from a script or a store, hostile: its limits both, its
// index low, one unit near its high limit, a breakdown by a hostile station.
MeasurementCapability hostileMeasurement() {
    MeasurementCapability m;
    m.name = kHostile;
    m.unit = kHostile;
    // The flags say whether the limit itself still passes: 3.0 does, 3.6 does not, which is
    // written as from 3 below 3.6.
    m.limits = {3.0, 3.6, true, false};
    m.count = 4;
    m.mean = 3.3;
    m.stdDev = 0.1;
    m.min = 3.1;
    m.max = 3.7;
    m.outOfLimits = 1;
    m.outShare = 0.25;
    m.cp = 1.0;
    // Cp is (3.6 - 3.0) / (6 * 0.1) = 1.0, and with the mean in the middle Cpk would come to the
    // same; 0.999 is set to show that two decimals print it as 1.00.
    m.cpk = 0.999;
    m.weak = true;
    // The bins join at 3.35, hold 2 + 2 of the 4 values, and reach past the limit of 3.6 to the
    // maximum.
    m.histogram = {{3.0, 3.35, 2}, {3.35, 3.7, 2}};
    m.days = {{"2026-03-02", 2, 3.2, 3.1, 3.3}, {"2026-03-04", 2, 3.4, 3.1, 3.7}};
    m.nearest = {{kHostile, kHostile, kHostile, 3.5, true, 0.1}};
    return m;
}

// The measurements' section: its table (the weak set marked), each set's two charts and its
// units nearest a limit, the breakdown; every name, unit, station and group escaped.
TEST(ShiftPage, TheMeasurementsSectionEscapesEveryNameAndFlagsAWeakSet) {
    ShiftFigures figures = hostileFigures();
    figures.capability = {hostileMeasurement()};
    MeasurementCapability group = hostileMeasurement();
    group.group = kHostile;
    // The group keeps Cpk 0.999, yet only one weak row is expected: the mark follows this flag,
    // not the index.
    group.weak = false;
    figures.capabilityByGroup = {group};
    ShiftPageCharts charts{"<svg>a</svg>", "<svg>b</svg>", ""};
    // One histogram and one trend for the one measurement in capability; with the two charts
    // above, the page has four images.
    charts.histograms = {"<svg>h</svg>"};
    charts.trends = {"<svg>t</svg>"};
    const std::string page = shiftPage(figures, charts, {kHostile, kHostile, kHostile});
    EXPECT_EQ(lower(page).find("<script"), std::string::npos);
    EXPECT_EQ(page.find(kHostile), std::string::npos);
    // The same page without measurements is the baseline: taking off its count leaves the escapes
    // the new section adds.
    const std::string plain = shiftPage(hostileFigures(), {"<svg>a</svg>", "<svg>b</svg>", ""},
                                        {kHostile, kHostile, kHostile});
    // Name, limits, heading, two images' descriptions, the unit, its station and run, the
    // group's name, limits and group: each escaped where it shows.
    EXPECT_GE(occurrences(page, kEscaped), occurrences(plain, kEscaped) + 10);
    EXPECT_EQ(occurrences(page, "<img "), 4u);
    EXPECT_EQ(occurrences(page, "<tr class=\"weak\">"), 1u);
    EXPECT_NE(page.find("<td>Cpk under 1.33</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"n\">25.0 % (1)</td><td class=\"n\">1.00</td>"
                        "<td class=\"n\">1.00</td>"),
              std::string::npos); // out of limits, Cp, Cpk 0.999 with two decimals
    EXPECT_EQ(plain.find("Measurements"), std::string::npos); // no measurements, no section
}

TEST(CapabilityText, EveryFaceWritesNumbersLimitsAndTheTableAlike) {
    struct Case {
        MeasurementLimits limits;
        const char* unit;
        const char* text;
    };
    // Limits pass by default, giving from and to; a false flag gives above or below. Equal limits
    // shrink to one value, a missing one drops its half, and with neither the unit is not written.
    const Case cases[] = {
        {{3.0, 3.6}, "V", "from 3 to 3.6 V"},
        {{3.0, 3.6, false, false}, "V", "above 3 below 3.6 V"},
        {{std::nullopt, 300.0}, "ms", "to 300 ms"},
        {{-70.0, std::nullopt, false, true}, "dBm", "above -70 dBm"},
        {{0.0, 0.0}, "", "= 0"},
        {{}, "mA", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LimitsText(c.limits, c.unit), c.text);
    }
    // Trailing zeros go, tiny values turn to exponents, and NaN, like an absent index, shows as a
    // dash.
    EXPECT_EQ(MeasuredNumber(3.3125), "3.3125");
    EXPECT_EQ(MeasuredNumber(412.0), "412");
    EXPECT_EQ(MeasuredNumber(-1.5e-7), "-1.5e-07");
    EXPECT_EQ(MeasuredNumber(std::numeric_limits<double>::quiet_NaN()), "-");
    EXPECT_EQ(IndexText(std::nullopt), "-");

    ShiftFigures figures;
    MeasurementCapability m = hostileMeasurement();
    // A line break in a name would split its line of the text, so it has to come out as a hex
    // mark.
    m.name = "supply\nvoltage";
    m.unit = "V";
    m.nearest = {{"SN7", "bench-1", "2026-03-02T08:00:00.000Z", 3.5, true, 0.1}};
    figures.capability = {m};
    MeasurementCapability group = m;
    group.group = "bench-1";
    group.weak = false;
    group.cpk = 1.5;
    figures.capabilityByGroup = {group};
    EXPECT_EQ(CapabilityText(figures),
              "measurements (1 by limit set):\n"
              "  supply<0x0A>voltage [from 3 below 3.6 V]: n 4, mean 3.3, sd 0.1, min 3.1, max 3.7,"
              " out 25.0 % (1), Cp 1.00, Cpk 1.00  ** Cpk under 1.33 **\n"
              "    near a limit: SN7 on bench-1 at 2026-03-02T08:00:00.000Z: 3.5 V, 0.1 V from the"
              " high limit\n"
              "    bench-1: n 4, mean 3.3, sd 0.1, min 3.1, max 3.7, out 25.0 % (1), Cp 1.00,"
              " Cpk 1.50\n");
    EXPECT_EQ(CapabilityText(ShiftFigures{}), "");
}

TEST(ShiftCharts, AMeasurementsChartsDrawWithEveryNameEscaped) {
    const MeasurementCapability m = hostileMeasurement();
    for (QChart* chart : {histogramChart(m), measurementTrendChart(m)}) {
        const std::string svg = chartSvg(chart, QSize(640, 280));
        EXPECT_NE(svg.find("viewBox=\"0 0 640 280\""), std::string::npos);
        EXPECT_EQ(lower(svg).find("<script"), std::string::npos);
    }
    // The charts above went to chartSvg, so a fresh one is built for its title and deleted here.
    // QChart reads titles as HTML, so the name must already be escaped in the title itself.
    QChart* chart = histogramChart(m);
    EXPECT_EQ(chart->title().toStdString().find("<script"), std::string::npos);
    EXPECT_NE(chart->title().toStdString().find("&lt;script&gt;"), std::string::npos);
    delete chart;
}

TEST(ShiftCharts, ChartsDrawToSvgOfTheGivenSize) {
    ShiftFigures figures = hostileFigures();
    // Replaces the single day with two, so the yield chart has a stretch of time to draw; the
    // hostile names stay in the other two charts.
    figures.days = {{"2026-03-02", {10, 10, 9, 10, 0, 0, 0}},
                    {"2026-03-03", {10, 10, 8, 9, 0, 0, 0}}};
    for (QChart* chart : {yieldPerDayChart(figures), paretoChart(figures), unitTimeChart(figures)}) {
        const std::string svg = chartSvg(chart, QSize(640, 300));
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_NE(svg.find("viewBox=\"0 0 640 300\""), std::string::npos);
        EXPECT_NE(svg.find("</svg>"), std::string::npos);
    }
}

} // namespace
} // namespace kestrova::test
