#pragma once

// The report as a JUnit reader this project did not write sees it: xmllint checks it against
// an XML Schema of the common JUnit format (junit.xsd) and counts its cases by XPath.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>

namespace kestrova::testing {

inline bool HaveXmllint() {
    return !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
}

inline QString Xmllint(const QStringList& args, int& code) {
    QProcess process;
    process.start(QStringLiteral("xmllint"), args);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        code = -1;
        return QStringLiteral("xmllint did not finish");
    }
    code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Empty when the report is valid under the schema and every count it states is the count of
// its cases; else what is wrong (also when there is no xmllint to tell).
inline std::string JUnitProblems(const QString& path) {
    if (!HaveXmllint()) {
        // A report no reader looked at is not a report that passed.
        return "xmllint is not installed (Debian package libxml2-utils)";
    }
    int code = 0;
    const QString validation =
        Xmllint({"--noout", "--schema", QStringLiteral(KT_JUNIT_XSD), path}, code);
    if (code != 0) {
        return validation.toStdString();
    }
    const char* const pairs[][2] = {
        {"sum(/testsuites/testsuite/@tests)", "count(//testcase)"},
        {"sum(/testsuites/testsuite/@failures)", "count(//testcase[failure])"},
        {"sum(/testsuites/testsuite/@errors)", "count(//testcase[error])"},
        {"sum(/testsuites/testsuite/@skipped)", "count(//testcase[skipped])"},
        // Totals on the whole cannot carry skipped: a reader taking them would count the
        // skipped as passed. None there, every reader sums the suites.
        {"count(/testsuites/@tests | /testsuites/@failures | /testsuites/@errors)", "0"},
    };
    std::string problems;
    for (const auto& pair : pairs) {
        const QString stated = Xmllint({"--xpath", pair[0], path}, code).trimmed();
        const QString counted = Xmllint({"--xpath", pair[1], path}, code).trimmed();
        if (stated != counted) {
            problems += std::string(pair[0]) + " is " + stated.toStdString() + " but " +
                        pair[1] + " is " + counted.toStdString() + "\n";
        }
    }
    return problems;
}

} // namespace kestrova::testing
