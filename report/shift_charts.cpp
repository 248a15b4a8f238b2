/*
 * Turns the figures of a shift into Qt Charts objects, and draws such a chart to SVG. Each chart
 * function fills its series while tracking the extremes, sizes its axes from them, adds series and
 * axes to the chart, and only then attaches the one to the other: Qt Charts refuses to attach an
 * axis to a series unless both are already in the chart. What is added belongs to the chart, so
 * deleting the chart frees it all. The scale and axis helpers are shared, so the charts round and
 * label alike.
 */
#include "report/shift_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QDate>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

#include "report/html_text.h"

namespace kestrova {
namespace {

constexpr std::size_t kParetoBars = 10;
constexpr int kMostDayLabels = 6;

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    // chartSvg renders a chart right after it is built, and an animated one would be caught at the
    // start of its animation.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    return chart;
}

// An axis from 0 whose ticks fall on values its labels say exactly: 1, 2 or 5 times a power
// of ten apart, about five of them; whole numbers only for counts.
struct Scale {
    double top = 1.0;
    int ticks = 2;
    int decimals = 0;
};

// Aims at five intervals and rounds the step up to the next 1, 2 or 5 times a power of ten. For 37
// counts raw is 7.4 and the magnitude 1; 5 is too small, so the step stays at its preset 10, and
// four intervals give a top of 40 with 5 ticks. For 0.9 not whole, raw is 0.18, the step 0.2, the
// top 1.0 with 6 ticks and one decimal.
Scale niceScale(double most, bool whole) {
    // log10 has no finite value at 0, so a chart with nothing in it gets a fixed small step
    // instead.
    const double raw = most > 0.0 ? most / 5.0 : 0.2;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * magnitude;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    }
    // Counts have no fractions: a most of 1 gives a step of 0.2, raised here to 1, for ticks at 0
    // and 1 alone.
    if (whole) {
        step = std::max(step, 1.0);
    }
    // The 1e-9 keeps a quotient a rounding error above a whole number from adding an empty
    // interval. At least one interval is kept, so the top is above 0 even when `most` is 0.
    const double intervals = std::max(1.0, std::ceil(most / step - 1e-9));
    Scale scale;
    scale.top = step * intervals;
    scale.ticks = static_cast<int>(intervals) + 1;
    // As many decimals as the step needs: 0.05 gives 1.3, so 2. For 0.1 the 1e-9 guards against a
    // rounding error turning 1 into 2.
    scale.decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return scale;
}

QValueAxis* valueAxis(double most, bool whole, const QString& unit) {
    const Scale scale = niceScale(most, whole);
    auto* axis = new QValueAxis;
    axis->setRange(0.0, scale.top);
    axis->setTickCount(scale.ticks);
    // The format is printf-style and `unit` goes into it as it is, so a percent sign in a unit
    // would have to be doubled.
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(scale.decimals) +
                         QStringLiteral("f") + unit);
    return axis;
}

// From `low` (a multiple of ten) to 100, a tick every 10 or 20.
QValueAxis* percentAxis(double low) {
    // From 60 the step is 10, with 5 ticks. From 30 more than 50 points are left, so the step is
    // 20 and `low` drops to 20, which keeps 100 on a tick.
    const double step = 100.0 - low > 50.0 ? 20.0 : 10.0;
    low = std::floor(low / step) * step;
    auto* axis = new QValueAxis;
    axis->setRange(low, 100.0);
    axis->setTickCount(static_cast<int>((100.0 - low) / step) + 1);
    axis->setLabelFormat(QStringLiteral("%.0f %%"));
    return axis;
}

// Days numbered from `origin`, `span` days after it (below 0: no days), a label on a few.
QCategoryAxis* dayAxis(const QDate& origin, qint64 span) {
    auto* axis = new QCategoryAxis;
    // By default a category's label stands in the middle of its interval; here it must stand at
    // the day's own number, where the points are.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a day of room on each side puts a single day in the middle of the range -0.5 to 0.5,
    // and keeps the range from being empty when there are no days.
    axis->setRange(-0.5, static_cast<double>(std::max<qint64>(span, 0)) + 0.5);
    axis->setStartValue(-0.5);
    if (span >= 0 && origin.isValid()) {
        // The whole-number division keeps the labels to kMostDayLabels at most: a span of 5 gives
        // every day and 6 labels, 13 gives every third day and 5 labels, 30 gives every sixth day
        // and 6 labels.
        const qint64 every = std::max<qint64>(1, (span + kMostDayLabels) / kMostDayLabels);
        for (qint64 x = 0; x <= span; x += every) {
            axis->append(origin.addDays(x).toString(Qt::ISODate), static_cast<double>(x));
        }
    }
    return axis;
}

// A value axis over [from, to] (widened a little, so the lines at its ends show).
QValueAxis* spanAxis(double from, double to, const std::string& unit) {
    // 10 to 30 becomes 9 to 31. When both ends are equal the range would have no width, so it is
    // widened by 5 percent of the value or by 1, whichever is more: 200 gives 190 to 210, and 0
    // gives -1 to 1.
    const double margin = to > from ? (to - from) * 0.05 : std::max(1.0, std::abs(from) * 0.05);
    auto* axis = new QValueAxis;
    axis->setRange(from - margin, to + margin);
    axis->setTickCount(6);
    axis->setLabelFormat(QStringLiteral("%.4g"));
    axis->setTitleText(chartLabel(unit));
    return axis;
}

// The limits a chart draws: (value, name) of each bound there is.
std::vector<std::pair<double, QString>> limitLines(const MeasurementLimits& limits,
                                                   const std::string& unit) {
    std::vector<std::pair<double, QString>> lines;
    // An infinite bound has no place on an axis and would wreck the range the trend chart widens
    // to its limits.
    if (limits.low && std::isfinite(*limits.low)) {
        lines.emplace_back(*limits.low, QStringLiteral("low limit ") +
                                            QString::number(*limits.low) + QStringLiteral(" ") +
                                            chartLabel(unit));
    }
    // When both limits are the same value one line is enough, and it is the one named as the low
    // limit.
    if (limits.high && std::isfinite(*limits.high) && !(limits.low && *limits.low == *limits.high)) {
        lines.emplace_back(*limits.high, QStringLiteral("high limit ") +
                                             QString::number(*limits.high) + QStringLiteral(" ") +
                                             chartLabel(unit));
    }
    return lines;
}

QString measurementTitle(const MeasurementCapability& figures, const QString& what) {
    return what + QStringLiteral(": ") + chartLabel(figures.name) +
           (figures.group.empty() ? QString() : QStringLiteral(" (") + chartLabel(figures.group) +
                                                    QStringLiteral(")"));
}

} // namespace

QString chartLabel(const std::string& text) {
    return QString::fromStdString(htmlEscaped(text));
}

QChart* yieldPerDayChart(const ShiftFigures& figures) {
    struct Day {
        QDate date;
        double first;
        double final;
    };
    std::vector<Day> days;
    for (const GroupTally& day : figures.days) {
        const QDate date = QDate::fromString(QString::fromStdString(day.name), Qt::ISODate);
        // A day with no units has no yield to plot, and a name that is not an ISO date has no
        // place on the day axis.
        if (date.isValid() && day.tally.units > 0) {
            days.push_back({date, day.tally.firstPassYield() * 100.0, day.tally.finalYield() * 100.0});
        }
    }
    QChart* chart = newChart(days.empty() ? QStringLiteral("Yield per day: no runs")
                                          : QStringLiteral("Yield per day"));
    auto* first = new QLineSeries;
    first->setName(QStringLiteral("first-pass yield"));
    auto* final = new QLineSeries;
    final->setName(QStringLiteral("final yield"));
    double lowest = 100.0;
    // Days are numbered from the first one, so a day's place is its date and one day alone is
    // a point in the middle, named once.
    const QDate origin = days.empty() ? QDate() : days.front().date;
    for (const Day& day : days) {
        const double x = static_cast<double>(origin.daysTo(day.date));
        first->append(x, day.first);
        final->append(x, day.final);
        lowest = std::min(lowest, day.first);
    }
    for (QLineSeries* series : {first, final}) {
        series->setPointsVisible(true);
        chart->addSeries(series);
    }
    // Origin and span come from the first and last kept day, so figures.days has to be in
    // ascending order. The -1 tells dayAxis there are no days to label.
    auto* axis = dayAxis(origin, days.empty() ? -1 : origin.daysTo(days.back().date));
    // The axis starts one full ten below the ten that holds the lowest first-pass yield, so that
    // the line stays clear of the bottom: 87 gives 70, 100 gives 90, and 5 gives 0 through the
    // clamp.
    auto* percent = percentAxis(std::max(0.0, std::floor(lowest / 10.0) * 10.0 - 10.0));
    chart->addAxis(axis, Qt::AlignBottom);
    chart->addAxis(percent, Qt::AlignLeft);
    for (QLineSeries* series : {first, final}) {
        series->attachAxis(axis);
        series->attachAxis(percent);
    }
    return chart;
}

QChart* paretoChart(const ShiftFigures& figures) {
    QChart* chart = newChart(QStringLiteral("Failing steps"));
    auto* failures = new QBarSet(QStringLiteral("failures"));
    auto* cumulative = new QLineSeries;
    cumulative->setName(QStringLiteral("cumulative share"));
    cumulative->setPointsVisible(true);
    QStringList steps;
    const std::size_t shown = std::min(kParetoBars, figures.pareto.size());
    // Starting at 1 gives the count axis a usable range when no step failed.
    double most = 1.0;
    for (std::size_t i = 0; i < shown; ++i) {
        const ParetoRow& row = figures.pareto[i];
        // Two steps whose printable names agree stay two bars: a category is named once.
        QString name = chartLabel(row.step);
        // QBarCategoryAxis drops a category it already has; there would then be fewer names than
        // bars, and the later bars would stand over the wrong names. Each clash adds one more
        // blank, so a third equal name gets two.
        while (steps.contains(name)) {
            name += QStringLiteral(" ");
        }
        steps << name;
        *failures << static_cast<double>(row.failures);
        // A category's middle is at its index on the axis, so x = i puts the point over the middle
        // of bar i.
        cumulative->append(static_cast<double>(i), row.cumulative * 100.0);
        most = std::max(most, static_cast<double>(row.failures));
    }
    auto* bars = new QBarSeries;
    bars->append(failures);
    chart->addSeries(bars);
    chart->addSeries(cumulative);
    auto* names = new QBarCategoryAxis;
    names->append(steps);
    auto* count = valueAxis(most, true, QString());
    // The line has its own axis on the right, 0 to 100 with a tick every 20, because shares and
    // counts have no common scale.
    auto* percent = percentAxis(0.0);
    chart->addAxis(names, Qt::AlignBottom);
    chart->addAxis(count, Qt::AlignLeft);
    chart->addAxis(percent, Qt::AlignRight);
    bars->attachAxis(names);
    bars->attachAxis(count);
    cumulative->attachAxis(names);
    cumulative->attachAxis(percent);
    return chart;
}

QChart* unitTimeChart(const ShiftFigures& figures) {
    QChart* chart = newChart(QStringLiteral("Unit time per station"));
    auto* median = new QBarSet(QStringLiteral("median"));
    auto* p90 = new QBarSet(QStringLiteral("90th percentile"));
    QStringList stations;
    double longest = 0.0;
    for (const StationTime& time : figures.unitTime) {
        QString name = chartLabel(time.station);
        // The same blank-adding as in paretoChart, so that medians and percentiles keep to their
        // own station's name.
        while (stations.contains(name)) {
            name += QStringLiteral(" ");
        }
        stations << name;
        *median << time.medianSeconds;
        *p90 << time.p90Seconds;
        // A 90th percentile is not below the median of the same values, so it alone decides the
        // height.
        longest = std::max(longest, time.p90Seconds);
    }
    auto* bars = new QBarSeries;
    bars->append(median);
    bars->append(p90);
    chart->addSeries(bars);
    auto* names = new QBarCategoryAxis;
    names->append(stations);
    // With no stations, or only zero times, the axis runs from 0 to 1 s.
    auto* seconds = valueAxis(longest > 0.0 ? longest : 1.0, false, QStringLiteral(" s"));
    chart->addAxis(names, Qt::AlignBottom);
    chart->addAxis(seconds, Qt::AlignLeft);
    bars->attachAxis(names);
    bars->attachAxis(seconds);
    return chart;
}

QChart* histogramChart(const MeasurementCapability& figures) {
    QChart* chart = newChart(measurementTitle(figures, QStringLiteral("Histogram")));
    // Each bin as a step of one outline: bars on a value axis, where the limits fall.
    auto* bins = new QLineSeries;
    bins->setName(QStringLiteral("values per bin"));
    // The range is read off the first and last bin, so the bins must be in ascending order.
    // Without bins it is 0 to 1.
    double from = figures.histogram.empty() ? 0.0 : figures.histogram.front().from;
    double to = figures.histogram.empty() ? 1.0 : figures.histogram.back().to;
    double most = 1.0;
    for (const HistogramBin& bin : figures.histogram) {
        const auto count = static_cast<double>(bin.count);
        // Four points a bin: 7 values from 1 to 2 draw (1,0), (1,7), (2,7), (2,0). The outline
        // returns to 0 at each bin's end, so neighbours stay apart as separate blocks.
        bins->append(bin.from, 0.0);
        bins->append(bin.from, count);
        bins->append(bin.to, count);
        bins->append(bin.to, 0.0);
        most = std::max(most, count);
    }
    chart->addSeries(bins);
    auto* values = spanAxis(from, to, figures.unit);
    auto* count = valueAxis(most, true, QString());
    chart->addAxis(values, Qt::AlignBottom);
    chart->addAxis(count, Qt::AlignLeft);
    bins->attachAxis(values);
    bins->attachAxis(count);
    for (const auto& [at, name] : limitLines(figures.limits, figures.unit)) {
        auto* line = new QLineSeries;
        line->setName(name);
        line->append(at, 0.0);
        // The same call valueAxis makes for the count axis, so a limit line reaches exactly to the
        // top of the plot. Change both together.
        line->append(at, niceScale(most, true).top);
        chart->addSeries(line);
        line->attachAxis(values);
        line->attachAxis(count);
    }
    return chart;
}

QChart* measurementTrendChart(const MeasurementCapability& figures) {
    QChart* chart = newChart(measurementTitle(figures, QStringLiteral("Per day")));
    const QDate origin =
        figures.days.empty()
            ? QDate()
            : QDate::fromString(QString::fromStdString(figures.days.front().day), Qt::ISODate);
    auto* mean = new QLineSeries;
    mean->setName(QStringLiteral("mean"));
    auto* low = new QLineSeries;
    low->setName(QStringLiteral("min"));
    auto* high = new QLineSeries;
    high->setName(QStringLiteral("max"));
    // The value axis starts from the overall min and max, and the limits widen it further down, so
    // their lines are in view even when the values stay far from them.
    double from = figures.min;
    double to = figures.max;
    qint64 span = -1;
    for (const MeasurementDay& day : figures.days) {
        const QDate date = QDate::fromString(QString::fromStdString(day.day), Qt::ISODate);
        // If the first day cannot be read no day can be numbered, so no point is drawn; the chart
        // still has its value axis and limit lines.
        if (!origin.isValid() || !date.isValid()) {
            continue;
        }
        const auto x = static_cast<double>(origin.daysTo(date));
        // The largest distance is kept rather than the last day's, so skipped days do not shorten
        // the axis.
        span = std::max(span, origin.daysTo(date));
        mean->append(x, day.mean);
        low->append(x, day.min);
        high->append(x, day.max);
    }
    const auto limits = limitLines(figures.limits, figures.unit);
    for (const auto& [at, name] : limits) {
        from = std::min(from, at);
        to = std::max(to, at);
    }
    auto* days = dayAxis(origin, span);
    auto* values = spanAxis(from, to, figures.unit);
    chart->addAxis(days, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    for (QLineSeries* series : {mean, low, high}) {
        series->setPointsVisible(true);
        chart->addSeries(series);
        series->attachAxis(days);
        series->attachAxis(values);
    }
    for (const auto& [at, name] : limits) {
        auto* line = new QLineSeries;
        line->setName(name);
        // From -0.5 to the last day plus 0.5 is the range dayAxis sets, so the line crosses the
        // whole plot; a span of 4 gives -0.5 to 4.5. With no days the same clamp to 0 applies in
        // both places.
        line->append(-0.5, at);
        line->append(static_cast<double>(std::max<qint64>(span, 0)) + 0.5, at);
        chart->addSeries(line);
        line->attachAxis(days);
        line->attachAxis(values);
    }
    return chart;
}

// The caller's pointer must not be used after the call, because the local scene deletes the chart
// when it goes out of scope.
std::string chartSvg(QChart* chart, QSize size) {
    QGraphicsScene scene; // owns the chart from here on
    scene.addItem(chart);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    // No view lays the chart out here, so its size is set by hand. Scene, view box and document
    // use the same area, so one chart unit is one SVG unit.
    chart->setGeometry(area);
    scene.setSceneRect(area);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(area);
    QPainter painter(&generator);
    scene.render(&painter, area, area);
    // QSvgGenerator writes its document out when painting ends, so the buffer must be read only
    // after this.
    painter.end();
    return buffer.data().toStdString();
}

} // namespace kestrova
