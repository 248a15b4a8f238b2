/*
 * Builds JUnit XML from the results of test steps and writes it to a file. Results become
 * JUnitCase objects gathered in a JUnitSuite, and JUnitReportText turns suites into text, escaping
 * values only at that point. The JUnitReportText for a single run builds one suite and hands it to
 * the general one. JUnitCaseNames remembers which names it has given out, so one object has to
 * serve all the cases of a suite.
 */
#include "report/junit_report.h"

#include <QString>
#include <QSysInfo>

#include <chrono>
#include <cstdio>

#include "record/log_clock.h"
#include "framing/display.h"
#include "platform/proven_file.h"
#include "verdict/measurement_text.h"

namespace kestrova {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Zero, negative and NaN durations all come out as "0.000", since NaN fails the comparison too.
// 0.0126 gives "0.013".
std::string secondsAttribute(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds > 0.0 ? seconds : 0.0);
    return buffer;
}

// The high four bits pick the first digit and the low four the second: 0x1B becomes "\x1B".
void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// Attributes: the five special characters and tab, LF and CR as references. Element text:
// line ends kept as LF (a trace's CR LF read as one), tabs as they are. Every other byte
// below 0x20 or from 0x7F up as "\xHH" in both.
std::string escaped(const std::string& text, bool attributeValue) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const auto byte = static_cast<unsigned char>(c);
        // Script text and what an operator gave stay as they were written; the file is UTF-8.
        if (const std::size_t length = PrintableUtf8At(text, k); length > 0) {
            out.append(text, k, length);
            // The loop's own ++k steps over the last byte: a character of 3 bytes at 5 sets k to
            // 7, and the loop goes on at 8.
            k += length - 1;
            continue;
        }
        // Each `continue` goes on with the next character of the text, so a replaced one does not
        // reach the code below. Escaping '>' also keeps "]]>" out of element text, where XML
        // forbids it.
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        default:
            break;
        }
        // An XML parser turns a literal tab or line break in an attribute into a blank; as
        // references they survive being read back.
        if (attributeValue) {
            const char* reference = c == '"'    ? "&quot;"
                                    : c == '\'' ? "&apos;"
                                    : c == '\t' ? "&#9;"
                                    : c == '\n' ? "&#10;"
                                    : c == '\r' ? "&#13;"
                                                : nullptr;
            if (reference != nullptr) {
                out += reference;
                continue;
            }
        } else if (c == '\n' || c == '\t' || c == '\r') {
            // "a\r\nb" becomes "a\nb". A CR is left out whether or not an LF follows it.
            if (c != '\r') {
                out += c;
            }
            continue;
        }
        // XML 1.0 does not allow most control characters even as references, so they are spelled
        // out as visible text.
        if (byte < 0x20 || byte >= 0x7F) {
            appendByteEscape(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string xmlText(const std::string& text) {
    return escaped(text, false);
}

// Starts with a blank so that calls can be strung together after a tag name. Only the value is
// escaped; the name has to be a valid XML name already.
std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

// Totals for the attributes of a suite. There is no field for passed cases: 5 tests with 1 failure
// and 1 skipped leave 3 passed for the reader to work out.
struct Counts {
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    double seconds = 0.0;

    void add(const JUnitSuite& suite) {
        for (const JUnitCase& c : suite.cases) {
            ++tests;
            failures += c.verdict == StepVerdict::Fail ? 1 : 0;
            errors += c.verdict == StepVerdict::Error ? 1 : 0;
            skipped += c.verdict == StepVerdict::Skip ? 1 : 0;
        }
        // The suite's own time is used, not the sum of its cases, so time spent between steps can
        // be part of it.
        seconds += suite.seconds;
    }

    std::string attributes() const {
        return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
               "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" +
               std::to_string(skipped) + "\" time=\"" + secondsAttribute(seconds) + "\"";
    }
};

// A suite's or a case's properties; nothing when there are none.
void appendProperties(std::string& out,
                      const std::vector<std::pair<std::string, std::string>>& properties,
                      const std::string& indent) {
    if (properties.empty()) {
        return;
    }
    out += indent + "<properties>\n";
    for (const auto& [name, value] : properties) {
        out += indent + "  <property" + attribute("name", name) + attribute("value", value) +
               "/>\n";
    }
    out += indent + "</properties>\n";
}

// Writes one case in a fixed order: properties, then the verdict's element, then system-out. A
// pass has no verdict element, and with nothing else to carry it is closed in the same tag.
void appendCase(std::string& out, const JUnitCase& c) {
    out += "    <testcase" + attribute("classname", c.className) + attribute("name", c.name) +
           " time=\"" + secondsAttribute(c.seconds) + "\"";
    if (c.verdict == StepVerdict::Pass && c.systemOut.empty() && c.properties.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    appendProperties(out, c.properties, "      ");
    switch (c.verdict) {
    case StepVerdict::Pass:
        break;
    case StepVerdict::Fail:
        out += "      <failure" + attribute("message", c.message) + " type=\"failure\">" +
               xmlText(c.text) + "</failure>\n";
        break;
    case StepVerdict::Error:
        out += "      <error" + attribute("message", c.message) + " type=\"error\">" +
               xmlText(c.text) + "</error>\n";
        break;
    case StepVerdict::Skip:
        // A skip carries its message only; c.text is not written for it.
        out += "      <skipped" + attribute("message", c.message) + "/>\n";
        break;
    }
    if (!c.systemOut.empty()) {
        out += "      <system-out>" + xmlText(c.systemOut) + "</system-out>\n";
    }
    out += "    </testcase>\n";
}

// The case's name no longer tells where the step is; its failure does.
std::string failureText(const StepResult& result) {
    std::string text = FailureDetails(result, {"", "\nexpected: ", "\ngot: ", "\nnote: "});
    // A line of 0 or less means there is no place to name, so the "at:" line is left out.
    if (result.line > 0) {
        text += "\nat: " + PrintableForm(result.fileName) + ":" + std::to_string(result.line);
    }
    return text;
}

} // namespace

// Uses the attribute form, so the result can stand between quotes of either kind.
std::string XmlEscaped(const std::string& text) {
    return escaped(text, true);
}

std::string JUnitReportText(const std::vector<JUnitSuite>& suites) {
    // Of this sum only the seconds are written.
    Counts all;
    for (const JUnitSuite& suite : suites) {
        all.add(suite);
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // No totals on the whole: it cannot carry skipped under the strictest reader's schema, and
    // a reader that takes its totals from here would count the skipped steps as passed. Left
    // out, every reader sums the suites, which carry all four.
    out += "<testsuites name=\"kestrova-tester\" time=\"" + secondsAttribute(all.seconds) + "\">\n";
    for (const JUnitSuite& suite : suites) {
        // Starts afresh for each suite, so its counts cover its own cases alone.
        Counts counts;
        counts.add(suite);
        out += "  <testsuite" + attribute("name", suite.name) + counts.attributes() +
               attribute("timestamp", suite.timestamp) + attribute("hostname", suite.hostname) +
               ">\n";
        appendProperties(out, suite.properties, "    ");
        for (const JUnitCase& c : suite.cases) {
            appendCase(out, c);
        }
        out += "  </testsuite>\n";
    }
    out += "</testsuites>\n";
    return out;
}

// The whole report is built in memory before WriteFileProven is called, and that call's result is
// passed on.
bool WriteJUnitReport(const std::string& path, const std::vector<JUnitSuite>& suites,
                      std::string& error) {
    return WriteFileProven(path, JUnitReportText(suites), error);
}

// Numbers repeated names from the second on: three steps called "ping" become "ping", "ping (2)"
// and "ping (3)". The count is kept under the base name, without the number.
std::string JUnitCaseNames::next(const std::string& given, const std::string& command) {
    const std::string name = StepBaseName(given, command);
    const std::uint64_t seen = ++seen_[name];
    return seen == 1 ? name : name + " (" + std::to_string(seen) + ")";
}

// Takes the file name without folder and extension: "scripts/boot.v2.txt" becomes "boot_v2". The
// folder has to go first, or a dot in a folder's name could be taken for the start of the
// extension.
std::string JUnitClassName(const std::string& scriptPath) {
    std::string name = scriptPath;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place does not start an extension, so ".boot" keeps its text and becomes
    // "_boot" instead of an empty name.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    // A dot would be read as a package separator.
    for (char& c : name) {
        c = c == '.' ? '_' : c;
    }
    return PrintableForm(name.empty() ? "script" : name);
}

// Turns one step's result into a case. The name comes from the caller, who has already made it
// distinct through JUnitCaseNames. Message and text are filled only when the step did not pass.
JUnitCase JUnitCaseFor(const StepResult& result, const std::string& name,
                       const std::string& className) {
    JUnitCase c;
    c.name = name;
    c.className = className;
    c.seconds = result.elapsedMs / 1000.0;
    c.verdict = result.verdict;
    if (result.verdict != StepVerdict::Pass) {
        c.message = PrintableForm(result.reason);
        c.text = failureText(result);
    }
    c.properties = MeasurementProperties(result.measurements);
    return c;
}

// Flattens each measurement into properties that share a key: "measurement:vbat" holds the number,
// and the same key with ":unit", ":limits" and ":verdict" holds the rest. Unit and limits are left
// out when there are none; number and verdict are always there.
std::vector<std::pair<std::string, std::string>>
MeasurementProperties(const std::vector<Measurement>& measurements) {
    std::vector<std::pair<std::string, std::string>> properties;
    for (const Measurement& m : measurements) {
        const std::string key = "measurement:" + m.name;
        properties.emplace_back(key, measurementNumber(m.value));
        if (!m.unit.empty()) {
            properties.emplace_back(key + ":unit", m.unit);
        }
        if (m.limits.any()) {
            properties.emplace_back(key + ":limits", limitsText(m.limits));
        }
        properties.emplace_back(key + ":verdict", StepVerdictWord(m.verdict));
    }
    return properties;
}

// Stands for the stop itself, as an error, so the report shows one even when every step that ran
// had passed. Its name goes through the same counter as the steps, so a step of that name does not
// clash with it.
JUnitCase JUnitRunStoppedCase(const RunSummary& summary, JUnitCaseNames& names,
                              const std::string& className) {
    JUnitCase c;
    c.name = names.next(kRunStoppedName, {});
    c.className = className;
    c.verdict = StepVerdict::Error;
    c.message = PrintableForm(StoppedText(summary.stopReason));
    c.text = c.message;
    return c;
}

// Gives the local time `secondsAgo` before now, without a zone: 90 seconds before 14:03:30 ends in
// "T14:02:00". Fractions of a second are cut off.
std::string JUnitTimestampNow(double secondsAgo) {
    const auto when = std::chrono::system_clock::now() -
                      std::chrono::milliseconds(static_cast<long long>(secondsAgo * 1000.0));
    const LocalTime local = LocalTimeAt(std::chrono::time_point_cast<std::chrono::system_clock::duration>(when));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
    return text;
}

std::string JUnitHostName() {
    const std::string name = QSysInfo::machineHostName().toStdString();
    // The attribute is never left empty, even when the system gives no name.
    return name.empty() ? "localhost" : name;
}

std::string JUnitReportText(const std::string& suiteName, const std::vector<StepResult>& results,
                            const RunSummary& summary) {
    JUnitSuite suite;
    suite.name = JUnitClassName(suiteName);
    suite.hostname = JUnitHostName();
    // Counts back from now to the start of the run, so the stamp is right only when this is called
    // as soon as the run ends.
    suite.timestamp = JUnitTimestampNow(summary.elapsedMs / 1000.0);
    double totalMs = 0.0;
    JUnitCaseNames names;
    for (const StepResult& result : results) {
        suite.cases.push_back(
            JUnitCaseFor(result, names.next(result.name, result.command), suite.name));
        totalMs += result.elapsedMs;
    }
    // Added after the steps, so it is the last case and takes its number after theirs.
    if (StopIsAnError(summary)) {
        suite.cases.push_back(JUnitRunStoppedCase(summary, names, suite.name));
    }
    // The run's own time is preferred. Without one the steps are summed: 1200 ms and 300 ms give
    // 1.5 seconds.
    suite.seconds = (summary.elapsedMs > 0.0 ? summary.elapsedMs : totalMs) / 1000.0;
    // Written for every stopped run, also when the stop does not count as an error and adds no
    // case.
    if (summary.stopped) {
        suite.properties.emplace_back("stopped", PrintableForm(summary.stopReason));
    }
    // Naming the vector type picks the overload that takes several suites.
    return JUnitReportText(std::vector<JUnitSuite>{suite});
}

bool WriteJUnitReport(const std::string& path, const std::string& suiteName,
                      const std::vector<StepResult>& results, const RunSummary& summary,
                      std::string& error) {
    return WriteFileProven(path, JUnitReportText(suiteName, results, summary), error);
}

} // namespace kestrova
