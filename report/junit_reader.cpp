/*
 * Loads a test report's XML into suites and cases, and finds the highest unit number among them.
 * ReadJUnitSuites walks the file with one loop per level, each ending at its parent's closing tag,
 * and readCaseChild takes what lies inside a case. This works only while every element is consumed
 * to its end before the next is asked for.
 */
#include "report/junit_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstdint>

namespace kestrova {

namespace {

// A missing attribute gives an empty string, the same as an empty one.
std::string attr(const QXmlStreamReader& reader, const char* name) {
    return reader.attributes().value(QLatin1String(name)).toString().toStdString();
}

// Gives 0 when the time is missing or is no number.
double seconds(const QXmlStreamReader& reader) {
    return reader.attributes().value(QLatin1String("time")).toDouble();
}

// The case's verdict and its texts, from the child element being read.
void readCaseChild(QXmlStreamReader& reader, JUnitCase& c) {
    const auto name = reader.name();
    if (name == u"failure" || name == u"error" || name == u"skipped") {
        c.verdict = name == u"failure" ? StepVerdict::Fail
                    : name == u"error" ? StepVerdict::Error
                                       : StepVerdict::Skip;
        // The attribute has to be read first: readElementText moves the reader past the opening
        // tag that holds it.
        c.message = attr(reader, "message");
        c.text = reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
    } else if (name == u"system-out") {
        c.systemOut = reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
    } else {
        reader.skipCurrentElement();
    }
}

} // namespace

// `error` is set on failure but never cleared, so it has to come in empty for the caller to tell a
// missing file from an unreadable one.
std::vector<JUnitSuite> ReadJUnitSuites(const std::string& path, std::string& error) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file)) {
        return {};
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString().toStdString();
        return {};
    }
    QXmlStreamReader reader(&in);
    std::vector<JUnitSuite> suites;
    // An empty file has no root element and ends here as well.
    if (!reader.readNextStartElement() || reader.name() != u"testsuites") {
        error = "not a test report";
        return {};
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != u"testsuite") {
            reader.skipCurrentElement();
            continue;
        }
        JUnitSuite suite;
        suite.name = attr(reader, "name");
        suite.timestamp = attr(reader, "timestamp");
        suite.hostname = attr(reader, "hostname");
        suite.seconds = seconds(reader);
        while (reader.readNextStartElement()) {
            if (reader.name() == u"properties") {
                while (reader.readNextStartElement()) {
                    if (reader.name() == u"property") {
                        suite.properties.emplace_back(attr(reader, "name"), attr(reader, "value"));
                    }
                    // Reading attributes does not move the reader. Without this step the next call
                    // would meet the property's own closing tag and end the loop after the first
                    // one.
                    reader.skipCurrentElement();
                }
            } else if (reader.name() == u"testcase") {
                JUnitCase c;
                c.name = attr(reader, "name");
                c.className = attr(reader, "classname");
                c.seconds = seconds(reader);
                while (reader.readNextStartElement()) {
                    readCaseChild(reader, c);
                }
                suite.cases.push_back(std::move(c));
            } else {
                reader.skipCurrentElement();
            }
        }
        suites.push_back(std::move(suite));
    }
    // The loops stop at an XML error just as at a closing tag, so a file cut off halfway is
    // noticed only here. What was read up to then is not returned.
    if (reader.hasError()) {
        error = "not a well-formed test report (" + reader.errorString().toStdString() + ")";
        return {};
    }
    return suites;
}

// Values that are no whole number are passed over: "7", "x9" and "12" give 12, in whatever order
// they come.
std::uint64_t LastUnitNumber(const std::vector<JUnitSuite>& suites) {
    std::uint64_t last = 0;
    for (const JUnitSuite& suite : suites) {
        for (const auto& [name, value] : suite.properties) {
            if (name != "unit") {
                continue;
            }
            bool ok = false;
            const qulonglong unit = QString::fromStdString(value).toULongLong(&ok);
            if (ok && unit > last) {
                last = unit;
            }
        }
    }
    return last;
}

} // namespace kestrova
