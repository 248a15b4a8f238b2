#pragma once

#include <QSize>
#include <QString>

#include <string>

#include "store/shift_figures.h"

class QChart;

// The shift's charts, drawn by Qt Charts: the same chart objects fill the Results window and,
// drawn to SVG, the report page. Drawing needs a QApplication (Qt Charts lays out through
// Qt Widgets' graphics scene); the page is drawn on the offscreen platform, with no display.
namespace kestrova {

// A name from outside (a station, a step) as a chart shows it: Qt Charts reads its titles,
// categories and legends as rich text, so control bytes and bytes that are not UTF-8 are
// written out (PrintableValue) and the rest escaped: "<img src=...>" is shown, never loaded.
QString chartLabel(const std::string& text);

// New charts, owned by the caller. Yields in percent; the Pareto's ten most failing steps.
QChart* yieldPerDayChart(const ShiftFigures& figures);
QChart* paretoChart(const ShiftFigures& figures);
QChart* unitTimeChart(const ShiftFigures& figures);
// A measurement's values per bin with its limits as vertical lines; its mean, min and max per
// day with its limits as level lines.
QChart* histogramChart(const MeasurementCapability& figures);
QChart* measurementTrendChart(const MeasurementCapability& figures);

// The chart drawn as an SVG document at the given size; the chart is deleted.
std::string chartSvg(QChart* chart, QSize size);

} // namespace kestrova
