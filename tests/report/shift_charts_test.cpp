// The shift's charts as a reader sees them: a single day drawn, every day named once, axes
// that read as whole counts, no date from before any run, and every name from outside shown
// as the text it is, whatever it holds.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDate>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <QXYSeries>

#include <sys/resource.h>

#include <cmath>
#include <map>
#include <string>

#include "report/shift_charts.h"
#include "report/shift_page.h"

namespace kestrova::test {
namespace {

// Fills ShiftFigures by hand, has the chart functions build a QChart, and checks either the chart
// object, through its series and axes, or the SVG chartSvg makes of it, through the texts svgTexts
// reads back. A chart is inspected before it goes to chartSvg and not touched afterwards; the axes
// test renders nothing and deletes its charts itself. The last test also caps the process's memory
// while drawing and follows the same names into the report page.
UnitTally tally(std::uint64_t units, std::uint64_t firstPassed, std::uint64_t finalPassed) {
    UnitTally t;
    t.runs = units;
    t.units = units;
    t.firstPassed = firstPassed;
    t.finalPassed = finalPassed;
    return t;
}

// The texts an SVG document shows, in order.
std::vector<std::string> svgTexts(const std::string& svg) {
    std::vector<std::string> texts;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    while (!xml.atEnd()) {
        // readElementText takes in nested elements and leaves the reader on the end tag, so the
        // loop goes on behind it. atEnd also turns true on an XML error, so broken input yields
        // the texts found so far.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text") {
            texts.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements)
                                .simplified()
                                .toStdString());
        }
    }
    return texts;
}

bool wellFormed(const std::string& svg, std::string& error) {
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    while (!xml.atEnd()) {
        xml.readNext();
    }
    error = xml.errorString().toStdString();
    return !xml.hasError();
}

// Something is drawn for every value a series holds: a line of one point shows its point.
bool drawsItsValues(QChart* chart) {
    bool any = false;
    for (QAbstractSeries* series : chart->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(series)) {
            // One point makes no line segment, so without a visible marker the value would not
            // show.
            if (xy->count() == 1 && !xy->pointsVisible()) {
                return false;
            }
            any = any || xy->count() > 0;
        } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets()) {
                any = any || set->count() > 0;
            }
        }
    }
    return any;
}

TEST(ShiftCharts, AOneDayPeriodIsDrawnAndEveryDayIsNamedOnce) {
    for (const int days : {1, 2, 3, 9, 40}) {
        ShiftFigures figures;
        QDate day(2026, 3, 2);
        for (int i = 0; i < days; ++i, day = day.addDays(1)) {
            figures.days.push_back({day.toString(Qt::ISODate).toStdString(), tally(10, 9, 10)});
        }
        QChart* chart = yieldPerDayChart(figures);
        EXPECT_TRUE(drawsItsValues(chart)) << days << " days";
        std::map<std::string, int> named;
        for (const std::string& text : svgTexts(chartSvg(chart, QSize(720, 300)))) {
            // Anchored at both ends, so a date inside a longer text is not counted.
            if (QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"))
                    .match(QString::fromStdString(text))
                    .hasMatch()) {
                ++named[text];
            }
        }
        EXPECT_FALSE(named.empty()) << days << " days";
        // Days may go unlabelled, but a date that is shown may show only once. ISO dates sort as
        // text, so the comparison finds a date before the first day.
        for (const auto& [text, times] : named) {
            EXPECT_EQ(times, 1) << text << " in " << days << " days";
            EXPECT_GE(text, "2026-03-02");
        }
    }
}

TEST(ShiftCharts, AnEmptyStoreShowsNoDateButSaysSo) {
    const std::string svg = chartSvg(yieldPerDayChart(ShiftFigures{}), QSize(720, 300));
    EXPECT_EQ(svg.find("1970"), std::string::npos);
    EXPECT_NE(svg.find("no runs"), std::string::npos);
}

// A count axis's ticks fall on whole numbers; a time axis's on values its labels can say.
TEST(ShiftCharts, AxesReadAsWholeCountsAndTimes) {
    for (const std::uint64_t most : {1u, 2u, 3u, 7u, 13u, 99u, 1234u}) {
        ShiftFigures figures;
        figures.pareto = {{"keys", most, 1.0, 1.0}};
        figures.stepFailures = most;
        figures.unitTime = {{"bay-1", 3, static_cast<double>(most) / 3.0,
                             static_cast<double>(most) / 2.0}};
        for (QChart* chart : {paretoChart(figures), unitTimeChart(figures)}) {
            for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
                auto* values = qobject_cast<QValueAxis*>(axis);
                // In a printf format a doubled percent sign prints one, which marks the axis of
                // shares.
                if (values == nullptr || values->labelFormat().contains(QLatin1String("%%"))) {
                    continue; // a share
                }
                // There is one interval fewer than ticks. With 5 ticks from 0 to 1 the step is
                // 0.25: labels without decimals would round it to 0 and fail below, labels with
                // two show it exactly.
                const double step = (values->max() - values->min()) / (values->tickCount() - 1);
                const int decimals =
                    values->labelFormat().contains(QLatin1String(".1f")) ? 1
                    : values->labelFormat().contains(QLatin1String(".2f")) ? 2 : 0;
                const double unit = std::pow(10.0, -decimals);
                EXPECT_NEAR(std::round(step / unit) * unit, step, 1e-9)
                    << chart->title().toStdString() << " most " << most << ": ticks every " << step
                    << " labelled " << values->labelFormat().toStdString();
                // Half of most is the larger of the two times and less than the Pareto count, so
                // one bound serves both charts.
                EXPECT_GE(values->max(), static_cast<double>(most) / 2.0);
            }
            delete chart;
        }
    }
}

// Sets a limit on the process's memory while it lives: a chart that reads a file a name
// pointed at runs out of it and fails instead of taking the machine's.
class MemoryLimit {
public:
    explicit MemoryLimit(rlim_t extra) {
        getrlimit(RLIMIT_AS, &old_);
        // Copied from the old limit so that the hard limit stays; a process may move its soft
        // limit back up to that without privileges.
        rlimit limit = old_;
        limit.rlim_cur = used() + extra;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~MemoryLimit() { setrlimit(RLIMIT_AS, &old_); }

private:
    static rlim_t used() {
        // The first field of statm is the process's whole virtual size in pages, the measure
        // RLIMIT_AS limits. If it cannot be read it counts as 0, and the limit is extra alone.
        FILE* status = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (status != nullptr) {
            if (std::fscanf(status, "%lu", &pages) != 1) {
                pages = 0;
            }
            std::fclose(status);
        }
        return static_cast<rlim_t>(pages) * 4096;
    }
    rlimit old_{};
};

TEST(ShiftCharts, NamesFromOutsideAreTextWhateverTheyHold) {
    const std::string image = "<img src=\"/dev/zero\">";
    const std::string italic = "display <i>check</i>";
    const std::string control = std::string("bay\x01\x1b[2J") + "\x7f";
    // The literal is split because the e would otherwise be read as a further hex digit. The bytes
    // above 0x7F are Latin-1 letters and not valid UTF-8 here.
    const std::string latin1 = "Stra\xdf" "e \xe9\xff";
    ShiftFigures figures;
    figures.days = {{"2026-03-02", tally(4, 3, 4)}};
    // Counts 3, 2 and 1 of 6 failures give the shares and their running sums.
    figures.pareto = {{image, 3, 0.5, 0.5}, {italic, 2, 0.33, 0.83}, {control, 1, 0.17, 1.0}};
    figures.stepFailures = 6;
    figures.unitTime = {{image, 2, 30, 40}, {control, 2, 30, 40}, {latin1, 2, 30, 40}};
    figures.stations = {{image, tally(1, 1, 1)}, {latin1, tally(1, 1, 1)}};
    std::string pareto;
    std::string unitTime;
    {
        // Allows 512 MiB beyond what is in use now; the block ends the limit before the checks,
        // and the strings outlive it.
        const MemoryLimit limit(rlim_t{512} << 20);
        pareto = chartSvg(paretoChart(figures), QSize(720, 280));
        unitTime = chartSvg(unitTimeChart(figures), QSize(720, 280));
    }
    for (const std::string* svg : {&pareto, &unitTime}) {
        std::string error;
        EXPECT_TRUE(wellFormed(*svg, error)) << error;
        // The SVG source must hold the names escaped; svgTexts decodes them, so the same tag is
        // found as plain text below.
        EXPECT_EQ(svg->find("<img"), std::string::npos);
        EXPECT_EQ(svg->find("<image"), std::string::npos); // nothing embedded
    }
    const auto shows = [](const std::string& svg, const std::string& text) {
        for (const std::string& shown : svgTexts(svg)) {
            if (shown.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // A name too long for its bar is cut short with "...", as text still.
    EXPECT_TRUE(shows(pareto, "<img src=\"/dev/z"));
    EXPECT_TRUE(shows(pareto, "display <i>check"));
    // Control bytes appear as hex marks in angle brackets. The text looked for stops inside the
    // mark for 0x1B, so it still matches when the name is cut there.
    EXPECT_TRUE(shows(pareto, "bay<0x01><0x1"));
    EXPECT_TRUE(shows(unitTime, "<img src=\"/dev/z"));
    EXPECT_TRUE(shows(unitTime, "Stra<0xDF>e"));

    const std::string page = shiftPage(figures, {"", pareto, unitTime}, {"r.db", "now", "t"});
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(QByteArray::fromStdString(page));
    // A raw 0xDF, 0xE9 or 0xFF left in the page would set the error. The byte is turned into a hex
    // mark first and escaped second, so the mark's own brackets come out as entities.
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(decoded.contains(QStringLiteral("Stra&lt;0xDF&gt;e")));
}

} // namespace
} // namespace kestrova::test
