#include "runner/junit_report.h"

#include "platform/proven_file.h"

#include <cstdio>

#include "framing/display.h"

namespace kestrova {

namespace {

std::string secondsText(double ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", ms / 1000.0);
    return buffer;
}

std::string caseName(const StepResult& result) {
    return "#" + std::to_string(result.index) + " " + result.fileName + ":" +
           std::to_string(result.line) + " " + FormatForDisplay(result.command, 0);
}

std::string failureBody(const StepResult& result) {
    std::string body = result.reason;
    if (!result.expected.empty()) {
        body += "\nexpected: " + result.expected;
    }
    if (!result.got.empty()) {
        body += "\ngot: " + result.got;
    }
    return body;
}

} // namespace

std::string XmlEscaped(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                out += "\\x";
                out += kDigits[byte >> 4];
                out += kDigits[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string JUnitReportText(const std::string& suiteName, const std::vector<StepResult>& results,
                            const RunSummary& summary) {
    std::size_t failures = 0;
    double totalMs = 0.0;
    for (const StepResult& result : results) {
        failures += result.verdict == Verdict::Fail ? 1 : 0;
        totalMs += result.elapsedMs;
    }
    const std::string suite = XmlEscaped(suiteName);
    const std::string counts = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\"";
    const std::string time = secondsText(summary.elapsedMs > 0.0 ? summary.elapsedMs : totalMs);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"kestrova-tester\"" + counts + " time=\"" + time + "\">\n";
    out +=
        "  <testsuite name=\"" + suite + "\"" + counts + " skipped=\"0\" time=\"" + time + "\">\n";
    if (summary.stopped) {
        out += "    <properties>\n      <property name=\"stopped\" value=\"" +
               XmlEscaped(summary.stopReason) + "\"/>\n    </properties>\n";
    }
    for (const StepResult& result : results) {
        out += "    <testcase classname=\"" + suite + "\" name=\"" + XmlEscaped(caseName(result)) +
               "\" time=\"" + secondsText(result.elapsedMs) + "\"";
        if (result.verdict == Verdict::Pass) {
            out += "/>\n";
            continue;
        }
        out += ">\n      <failure message=\"" + XmlEscaped(result.reason) +
               "\" type=\"StepFailed\">" + XmlEscaped(failureBody(result)) +
               "</failure>\n    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

bool WriteJUnitReport(const std::string& path, const std::string& suiteName,
                      const std::vector<StepResult>& results, const RunSummary& summary,
                      std::string& error) {
    return WriteFileProven(path, JUnitReportText(suiteName, results, summary), error);
}

} // namespace kestrova
