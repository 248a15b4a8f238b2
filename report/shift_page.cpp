/*
 * Builds the shift report as one HTML string that needs no other file: the style sheet is inline
 * and each chart is embedded as a base64 image. shiftPage appends the sections from top to bottom,
 * leaving the tables to small helpers that return pieces of markup. The figures arrive computed
 * and are only formatted here. Text that comes from outside is escaped exactly once, by the helper
 * that takes it raw or by the caller where the helper inserts it as it is, so check which kind a
 * helper is before passing it text.
 */
#include "report/shift_page.h"

#include <array>
#include <cstdint>

#include "report/capability_text.h"
#include "report/html_text.h"
#include "report/shift_tables.h"
#include "report/shift_text.h"

namespace kestrova {
namespace {

// The class names are those the markup below writes: n for right-aligned numbers, weak for a
// flagged measurement, headline and facts for the top of the page. Rename them in both places.
constexpr const char* kStyle = R"(
@page { size: A4; margin: 14mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; color: #222;
       max-width: 180mm; margin: 0 auto; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 12pt; margin: 6mm 0 2mm; border-bottom: 1px solid #999; }
p.facts { color: #555; margin: 0 0 4mm; }
table { border-collapse: collapse; width: 100%; page-break-inside: auto; }
tr { page-break-inside: avoid; }
th, td { border: 1px solid #bbb; padding: 1mm 2mm; text-align: left; }
td.n, th.n { text-align: right; }
.headline td { font-size: 12pt; }
figure { margin: 2mm 0; page-break-inside: avoid; }
figure img { width: 100%; height: auto; }
section { page-break-inside: avoid; }
h3 { font-size: 10.5pt; margin: 4mm 0 1mm; }
tr.weak td { background: #fde8e8; }
)";

// Takes three bytes as one 24-bit number and writes it as four 6-bit digits. One or two bytes left
// over are padded with "=" to four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three, so 4 bytes reserve 8 characters, the exact length of the
    // result.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Where char is signed, a byte from 0x80 up would widen to a negative number and its sign
        // bits would overwrite the other bytes; the cast to unsigned char prevents that.
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += kDigits[(n >> 6) & 63];
        out += kDigits[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        // With a single byte left there is no bytes[i + 1] to read; its bits stay 0 and the third
        // digit becomes padding.
        if (rest == 2) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Escapes its text itself, unlike numberText, so text passed here must be raw or it is escaped
// twice.
std::string cell(const std::string& text) {
    return "<td>" + htmlEscaped(text) + "</td>";
}

std::string number(std::uint64_t value) {
    return "<td class=\"n\">" + std::to_string(value) + "</td>";
}

// Inserts the text as it is: the caller escapes it, or passes text built from numbers.
std::string numberText(const std::string& text) {
    return "<td class=\"n\">" + text + "</td>";
}

// "25 (failed 20, error 5)", ", refused 2" too when any was.
std::string notPassedCell(const UnitTally& t) {
    // The first number is the sum of the three counts, so refused units are in it even though they
    // are named only when there are some.
    return std::to_string(t.finalFailed + t.finalErrors + t.finalRefused) + " (failed " +
           std::to_string(t.finalFailed) + ", error " + std::to_string(t.finalErrors) +
           (t.finalRefused > 0 ? ", refused " + std::to_string(t.finalRefused) : "") + ")";
}

// A table's head and rows as the faces share them (report/shift_tables.h), each cell escaped.
std::string tableRows(const std::vector<TableColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows) {
    std::string html = "<table><tr>";
    for (const TableColumn& column : columns) {
        html += (column.number ? "<th class=\"n\">" : "<th>") + htmlEscaped(column.title) +
                "</th>";
    }
    html += "</tr>\n";
    for (const std::vector<std::string>& row : rows) {
        html += "<tr>";
        // The column decides how a cell is aligned, so cells beyond the last column are left out,
        // and a short row simply ends early.
        for (std::size_t k = 0; k < row.size() && k < columns.size(); ++k) {
            html += columns[k].number ? numberText(htmlEscaped(row[k])) : cell(row[k]);
        }
        html += "</tr>\n";
    }
    return html + "</table>";
}

std::string groupTable(const char* title, const std::string& column,
                       const std::vector<GroupTally>& groups, const std::string& unnamed) {
    std::vector<std::vector<std::string>> rows;
    for (const GroupTally& group : groups) {
        rows.push_back(groupCells(group, unnamed));
    }
    return "<section><h2>" + std::string(title) + "</h2>\n" +
           tableRows(groupColumns(column), rows) + "</section>\n";
}

// An empty SVG yields no figure at all, so a page made without charts shows no broken images.
std::string figure(const std::string& svg, const std::string& description) {
    return svg.empty() ? std::string() : "<figure>" + svgImage(svg, description) + "</figure>\n";
}

// The cells must keep the order of CapabilityColumns, which capabilityHead writes: name, limits,
// eight numbers, flag. Without the name the caller writes its own leading cells.
std::string capabilityCells(const MeasurementCapability& f, bool withName) {
    const CapabilityRow row = CapabilityRowOf(f);
    std::string html = withName ? cell(row.name) : std::string();
    html += cell(row.limits) + numberText(htmlEscaped(row.count)) +
            numberText(htmlEscaped(row.mean)) + numberText(htmlEscaped(row.stdDev)) +
            numberText(htmlEscaped(row.min)) + numberText(htmlEscaped(row.max)) +
            numberText(htmlEscaped(row.out)) + numberText(htmlEscaped(row.cp)) +
            numberText(htmlEscaped(row.cpk)) + cell(row.flag);
    return html;
}

std::string capabilityHead(const std::string& first) {
    std::string html = "<tr>";
    const std::vector<std::string>& columns = CapabilityColumns();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string& title = k == 0 ? first : columns[k];
        // The first two columns and the last hold text (name, limits, flag) and those between are
        // numbers, matching the alignment capabilityCells gives them.
        const bool numeric = k >= 2 && k + 1 < columns.size();
        html += std::string(numeric ? "<th class=\"n\">" : "<th>") + htmlEscaped(title) + "</th>";
    }
    return html + "</tr>\n";
}

// Every measurement and limit set: the table (a set under Cpk 1.33 marked), then per set its
// histogram with the limit lines, its days and the units nearest a limit; the breakdown last.
std::string measurementsSection(const ShiftFigures& figures, const ShiftPageCharts& charts) {
    // Without measurements the whole section is left out, the heading and the table per group
    // included.
    if (figures.capability.empty()) {
        return {};
    }
    std::string html =
        "<section><h2>Measurements</h2>\n<p>Per measurement and limit set (a measurement whose "
        "limits changed in the period is shown once per set); standard deviation of the "
        "sample; Cp and Cpk against the limits (Cpk alone for one limit, neither without); "
        "flagged under Cpk " +
        IndexText(kCapableCpk) + ".</p>\n<table>" + capabilityHead("measurement");
    for (const MeasurementCapability& f : figures.capability) {
        html += std::string(f.weak ? "<tr class=\"weak\">" : "<tr>") + capabilityCells(f, true) +
                "</tr>\n";
    }
    html += "</table></section>\n";
    // The charts are matched to the limit sets by position, so both vectors must follow the order
    // of figures.capability. A shorter vector only leaves out the later figures.
    for (std::size_t k = 0; k < figures.capability.size(); ++k) {
        const MeasurementCapability& f = figures.capability[k];
        // The limits are part of the title because a measurement with several limit sets appears
        // once for each. The title stays raw here: the heading escapes it below, and svgImage
        // escapes it for the image description.
        const std::string title = f.name + ", " + LimitsText(f.limits, f.unit);
        html += "<section><h3>" + htmlEscaped(title) + "</h3>\n";
        if (k < charts.histograms.size()) {
            html += figure(charts.histograms[k], "histogram of " + title);
        }
        if (k < charts.trends.size()) {
            html += figure(charts.trends[k], "per day: " + title);
        }
        if (!f.nearest.empty()) {
            html += "<table><tr><th>" + htmlEscaped(figures.query.unitKey) +
                    "</th><th>station</th><th>run</th><th class=\"n\">value</th>"
                    "<th>nearest limit</th><th class=\"n\">distance</th></tr>\n";
            for (const NearLimit& near : f.nearest) {
                html += "<tr>" + cell(near.unit) + cell(near.station) + cell(near.started) +
                        numberText(htmlEscaped(MeasuredNumber(near.value))) +
                        cell(near.high ? "high" : "low") +
                        numberText(htmlEscaped(MeasuredNumber(near.distance))) + "</tr>\n";
            }
            html += "</table>\n";
        }
        html += "</section>\n";
    }
    if (!figures.capabilityByGroup.empty()) {
        // This table has one more column in front, so the row is opened here with the
        // measurement's heading, and substr(4) cuts the row's opening tag off what capabilityHead
        // returns. If that tag ever gets an attribute, the 4 must change too.
        html += "<section><h2>Measurements per group</h2>\n<table><tr><th>measurement</th>" +
                capabilityHead("group").substr(4);
        for (const MeasurementCapability& f : figures.capabilityByGroup) {
            // The measurement's name and the group are written here, which is why capabilityCells
            // is called without the name; a measurement outside any group shows "(none)".
            html += std::string(f.weak ? "<tr class=\"weak\">" : "<tr>") + cell(f.name) +
                    cell(f.group.empty() ? "(none)" : f.group) +
                    capabilityCells(f, false) + "</tr>\n";
        }
        html += "</table></section>\n";
    }
    return html;
}

} // namespace

// Only the description needs escaping: the base64 alphabet has no quote, ampersand or angle
// bracket that could end the attribute.
std::string svgImage(const std::string& svg, const std::string& description) {
    return "<img alt=\"" + htmlEscaped(description) + "\" src=\"data:image/svg+xml;base64," +
           base64(svg) + "\">";
}

std::string shiftPage(const ShiftFigures& figures, const ShiftPageCharts& charts,
                      const ShiftPageFacts& facts) {
    const ShiftQuery& query = figures.query;
    const UnitTally& total = figures.total;
    // An empty station in the query means the report covers them all.
    const std::string station = query.station.empty() ? "every station" : "station " + query.station;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<title>Shift report: " + htmlEscaped(periodText(query)) + "</title>\n"
                       "<style>" + std::string(kStyle) + "</style></head><body>\n";
    html += "<h1>Shift report: " + htmlEscaped(periodText(query)) + ", " + htmlEscaped(station) +
            "</h1>\n";
    // An empty zone name is replaced by a general wording, so the sentence about local days still
    // reads whole.
    html += "<p class=\"facts\">Results store " + htmlEscaped(facts.store) + "; a unit is one " +
            htmlEscaped(query.unitKey) +
            "; a unit whose last run ended in an error or was refused did not pass (it counts "
            "against yield) but did not fail; days are local days in " +
            htmlEscaped(figures.zone.empty() ? std::string("the system's time zone") : figures.zone) +
            " (the store keeps UTC); made " + htmlEscaped(facts.generated) +
            " by " + htmlEscaped(facts.program) + ".</p>\n";

    html += "<section><table class=\"headline\"><tr><th class=\"n\">units</th>"
            "<th class=\"n\">first-pass yield</th><th class=\"n\">final yield</th>"
            "<th class=\"n\">retests</th><th class=\"n\">to repair</th>"
            "<th class=\"n\">not passed</th>"
            "<th class=\"n\">runs</th><th class=\"n\">runs without a " +
            htmlEscaped(query.unitKey) + "</th></tr>\n<tr>" + number(total.units) +
            numberText(PercentText(total.firstPassYield())) +
            numberText(PercentText(total.finalYield())) + number(total.retests) +
            number(figures.toRepair.size()) + numberText(notPassedCell(total)) +
            number(total.runs) +
            numberText(std::to_string(total.unidentifiedRuns) + " (" +
                       std::to_string(total.unidentifiedPassed) + " passed)") +
            "</tr></table></section>\n";

    html += "<section><h2>Yield per day</h2>\n" + figure(charts.yieldPerDay, "yield per day") +
            "</section>\n";

    html += "<section><h2>Failing steps</h2>\n" + figure(charts.pareto, "failing steps") +
            "<table><tr><th>step</th><th class=\"n\">failures</th><th class=\"n\">share</th>"
            "<th class=\"n\">cumulative</th></tr>\n";
    // The table lists every row of the Pareto, while paretoChart draws at most the first ten.
    for (const ParetoRow& row : figures.pareto) {
        html += "<tr>" + cell(row.step) + number(row.failures) +
                numberText(PercentText(row.share)) + numberText(PercentText(row.cumulative)) +
                "</tr>\n";
    }
    html += "</table>\n";
    // Errors get their own table and total, so the shares above are left as the Pareto gives them;
    // with no errors the paragraph is dropped too.
    if (!figures.stepErrors.empty()) {
        // Not failures: the run was stopped, a port lost, nobody answered. Listed apart.
        html += "<p>Steps that ended in an error, not counted as failures: " +
                std::to_string(figures.stepErrorCount) +
                ".</p>\n<table><tr><th>step</th><th class=\"n\">errors</th></tr>\n";
        for (const StepErrors& row : figures.stepErrors) {
            html += "<tr>" + cell(row.step) + number(row.errors) + "</tr>\n";
        }
        html += "</table>\n";
    }
    html += "</section>\n";

    html += "<section><h2>Unit time per station</h2>\n" +
            figure(charts.unitTime, "unit time per station") +
            "<table><tr><th>station</th><th class=\"n\">runs</th><th class=\"n\">median</th>"
            "<th class=\"n\">90th percentile</th></tr>\n";
    for (const StationTime& time : figures.unitTime) {
        html += "<tr>" + cell(time.station) + number(time.runs) +
                numberText(SecondsText(time.medianSeconds)) +
                numberText(SecondsText(time.p90Seconds)) + "</tr>\n";
    }
    html += "</table></section>\n";

    // Adds an empty string when nothing was measured, so the page goes straight on to the station
    // table.
    html += measurementsSection(figures, charts);

    html += groupTable("Per station", "station", figures.stations, "");
    html += groupTable("Per firmware revision", query.firmwareKey, figures.firmware,
                       kNoFirmwareName);
    html += groupTable("Per day", "day", figures.days, "");

    std::vector<std::vector<std::string>> repair;
    // The list stops at kRepairRowsShown, but the sentence above the table and the headline both
    // take the full size of toRepair.
    for (std::size_t i = 0; i < figures.toRepair.size() && i < kRepairRowsShown; ++i) {
        repair.push_back(repairCells(figures.toRepair[i]));
    }
    html += "<section><h2>To repair</h2>\n<p>" +
            htmlEscaped(repairCountText(figures.toRepair.size())) + ".</p>\n" +
            tableRows(repairColumns(query.unitKey), repair) + "</section>\n</body></html>\n";
    return html;
}

} // namespace kestrova
