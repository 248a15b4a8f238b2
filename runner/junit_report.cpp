/*
 * Builds a JUnit XML document by joining strings and passes the finished text to WriteFileProven.
 * The single-run functions wrap their results in one JUnitSuite, so both ways in meet in
 * JUnitSuitesText. That function tallies every suite for the root element first, then has
 * suiteText write each suite, which tallies again for its own attributes. Text taken from scripts,
 * devices and callers goes through XmlEscaped on its way into the markup; the counts and times are
 * formatted here and need no escaping.
 */
#include "runner/junit_report.h"

#include "platform/proven_file.h"

#include <algorithm>
#include <cstdio>

#include "framing/display.h"

namespace kestrova {

namespace {

// Milliseconds in, seconds with three decimals out: 1500 gives "1.500", and 0.4 rounds down to
// "0.000".
std::string secondsText(double ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", ms / 1000.0);
    return buffer;
}

std::string caseName(const StepResult& result) {
    return "#" + std::to_string(result.index) + " " + result.fileName + ":" +
           std::to_string(result.line) + " " + FormatForDisplay(result.command, 0);
}

// The reason comes first; an empty expected or got leaves its line out. The line feeds added here
// become "&#10;" in XmlEscaped, so a body of three lines still sits on one line of the file.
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
        // Plain char may be signed, and then 0xEE would compare as a negative number and index
        // kDigits out of range. The unsigned copy keeps the range test and the shift right.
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
        // An XML parser turns a raw tab or line break inside an attribute into a space; as
        // character references they survive in names and messages.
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
            // The byte 0xEE gives kDigits[14] twice, so "\xEE". With these bytes spelled out the
            // result is plain ASCII, which agrees with the UTF-8 declaration whatever the input
            // bytes were.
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

namespace {

struct Counts {
    std::size_t tests = 0;
    std::size_t failures = 0;
    double ms = 0.0;
};

Counts countsOf(const JUnitSuite& suite) {
    Counts counts;
    double totalMs = 0.0;
    for (const StepResult& result : suite.results) {
        counts.failures += result.verdict == Verdict::Fail ? 1 : 0;
        totalMs += result.elapsedMs;
    }
    counts.tests = suite.results.size();
    // The run's own elapsed time wins when it is above zero. Otherwise the steps' times stand in
    // for it: steps of 120 and 80 ms give 200.
    counts.ms = suite.summary.elapsedMs > 0.0 ? suite.summary.elapsedMs : totalMs;
    return counts;
}

// Starts with a blank because it is appended straight after the name attribute, in the root
// element and in each suite.
std::string countsText(const Counts& counts) {
    return " tests=\"" + std::to_string(counts.tests) + "\" failures=\"" +
           std::to_string(counts.failures) + "\" errors=\"0\"";
}

std::string suiteText(const JUnitSuite& suite) {
    const Counts counts = countsOf(suite);
    const std::string className = XmlEscaped(suite.className);
    std::string out = "  <testsuite name=\"" + XmlEscaped(suite.name) + "\"" + countsText(counts) +
                      " skipped=\"0\" time=\"" + secondsText(counts.ms) + "\">\n";
    // A copy, since the suite is const and a stopped run adds its stop reason as one more
    // property. That also makes the properties element appear for a stopped suite that had none.
    std::vector<std::pair<std::string, std::string>> properties = suite.properties;
    if (suite.summary.stopped) {
        properties.emplace_back("stopped", suite.summary.stopReason);
    }
    if (!properties.empty()) {
        out += "    <properties>\n";
        for (const auto& [name, value] : properties) {
            out += "      <property name=\"" + XmlEscaped(name) + "\" value=\"" +
                   XmlEscaped(value) + "\"/>\n";
        }
        out += "    </properties>\n";
    }
    for (const StepResult& result : suite.results) {
        out += "    <testcase classname=\"" + className + "\" name=\"" +
               XmlEscaped(caseName(result)) + "\" time=\"" + secondsText(result.elapsedMs) + "\"";
        if (result.verdict == Verdict::Pass) {
            out += "/>\n";
            continue;
        }
        // The reason is written twice: alone as the message attribute, and again as the first line
        // of the body with expected and got below it.
        out += ">\n      <failure message=\"" + XmlEscaped(result.reason) +
               "\" type=\"StepFailed\">" + XmlEscaped(failureBody(result)) +
               "</failure>\n    </testcase>\n";
    }
    out += "  </testsuite>\n";
    return out;
}

} // namespace

std::string JUnitSuitesText(const std::vector<JUnitSuite>& suites) {
    Counts all;
    for (const JUnitSuite& suite : suites) {
        const Counts counts = countsOf(suite);
        all.tests += counts.tests;
        all.failures += counts.failures;
        // Tests and failures add up while the time is the longest one: suites of 4000 and 6500 ms
        // report "6.500".
        all.ms = std::max(all.ms, counts.ms); // the devices ran side by side
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"kestrova-tester\"" + countsText(all) + " time=\"" +
           secondsText(all.ms) + "\">\n";
    for (const JUnitSuite& suite : suites) {
        out += suiteText(suite);
    }
    out += "</testsuites>\n";
    return out;
}

bool WriteJUnitSuites(const std::string& path, const std::vector<JUnitSuite>& suites,
                      std::string& error) {
    // The text is complete in memory before the file is touched; the result and `error` are those
    // of WriteFileProven.
    return WriteFileProven(path, JUnitSuitesText(suites), error);
}

std::string JUnitReportText(const std::string& suiteName, const std::vector<StepResult>& results,
                            const RunSummary& summary) {
    // The one name serves as suite name and as classname, and no properties are passed.
    return JUnitSuitesText({JUnitSuite{suiteName, suiteName, results, summary, {}}});
}

bool WriteJUnitReport(const std::string& path, const std::string& suiteName,
                      const std::vector<StepResult>& results, const RunSummary& summary,
                      std::string& error) {
    return WriteFileProven(path, JUnitReportText(suiteName, results, summary), error);
}

} // namespace kestrova
