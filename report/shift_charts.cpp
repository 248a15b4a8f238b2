#include "report/shift_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QDate>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr std::size_t kParetoBars = 10;

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    return chart;
}

QValueAxis* percentAxis(double low) {
    auto* axis = new QValueAxis;
    axis->setRange(low, 100.0);
    axis->setLabelFormat(QStringLiteral("%.0f %%"));
    return axis;
}

} // namespace

QChart* yieldPerDayChart(const ShiftFigures& figures) {
    QChart* chart = newChart(QStringLiteral("Yield per day"));
    auto* first = new QLineSeries;
    first->setName(QStringLiteral("first-pass yield"));
    auto* final = new QLineSeries;
    final->setName(QStringLiteral("final yield"));
    double lowest = 100.0;
    for (const GroupTally& day : figures.days) {
        const QDate date = QDate::fromString(QString::fromStdString(day.name), Qt::ISODate);
        if (!date.isValid() || day.tally.units == 0) {
            continue;
        }
        const double x = static_cast<double>(date.startOfDay(Qt::UTC).toMSecsSinceEpoch());
        first->append(x, day.tally.firstPassYield() * 100.0);
        final->append(x, day.tally.finalYield() * 100.0);
        lowest = std::min(lowest, day.tally.firstPassYield() * 100.0);
    }
    chart->addSeries(first);
    chart->addSeries(final);
    auto* days = new QDateTimeAxis;
    days->setFormat(QStringLiteral("yyyy-MM-dd"));
    days->setTickCount(6);
    auto* percent = percentAxis(std::max(0.0, std::floor(lowest / 10.0) * 10.0 - 10.0));
    chart->addAxis(days, Qt::AlignBottom);
    chart->addAxis(percent, Qt::AlignLeft);
    for (QLineSeries* series : {first, final}) {
        series->attachAxis(days);
        series->attachAxis(percent);
    }
    if (first->count() == 1) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(first->at(0).x()), Qt::UTC);
        days->setRange(at.addDays(-1), at.addDays(1));
    }
    return chart;
}

QChart* paretoChart(const ShiftFigures& figures) {
    QChart* chart = newChart(QStringLiteral("Failing steps"));
    auto* failures = new QBarSet(QStringLiteral("failures"));
    auto* cumulative = new QLineSeries;
    cumulative->setName(QStringLiteral("cumulative share"));
    QStringList steps;
    const std::size_t shown = std::min(kParetoBars, figures.pareto.size());
    double most = 1.0;
    for (std::size_t i = 0; i < shown; ++i) {
        const ParetoRow& row = figures.pareto[i];
        steps << QString::fromStdString(row.step);
        *failures << static_cast<double>(row.failures);
        cumulative->append(static_cast<double>(i), row.cumulative * 100.0);
        most = std::max(most, static_cast<double>(row.failures));
    }
    auto* bars = new QBarSeries;
    bars->append(failures);
    chart->addSeries(bars);
    chart->addSeries(cumulative);
    auto* names = new QBarCategoryAxis;
    names->append(steps);
    auto* count = new QValueAxis;
    count->setRange(0.0, most);
    count->setLabelFormat(QStringLiteral("%.0f"));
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
    double longest = 1.0;
    for (const StationTime& time : figures.unitTime) {
        stations << QString::fromStdString(time.station);
        *median << time.medianSeconds;
        *p90 << time.p90Seconds;
        longest = std::max(longest, time.p90Seconds);
    }
    auto* bars = new QBarSeries;
    bars->append(median);
    bars->append(p90);
    chart->addSeries(bars);
    auto* names = new QBarCategoryAxis;
    names->append(stations);
    auto* seconds = new QValueAxis;
    seconds->setRange(0.0, longest * 1.1);
    seconds->setLabelFormat(QStringLiteral("%.0f s"));
    chart->addAxis(names, Qt::AlignBottom);
    chart->addAxis(seconds, Qt::AlignLeft);
    bars->attachAxis(names);
    bars->attachAxis(seconds);
    return chart;
}

std::string chartSvg(QChart* chart, QSize size) {
    QGraphicsScene scene; // owns the chart from here on
    scene.addItem(chart);
    const QRectF area(QPointF(0, 0), QSizeF(size));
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
    painter.end();
    return buffer.data().toStdString();
}

} // namespace kestrova
