// The JUnit report: well-formed for any bytes a device or a script can put in it, one test case
// per step, failures with their reason.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "runner/junit_report.h"

namespace kestrova {
namespace {

struct ParsedReport {
    bool wellFormed = false;
    QString error;
    int suiteTests = -1;
    int suiteFailures = -1;
    QStringList caseNames;
    QStringList failureMessages;
    QStringList failureTexts;
};

ParsedReport parseReport(const QByteArray& xml) {
    ParsedReport report;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        const auto attributes = reader.attributes();
        if (reader.name() == u"testsuite") {
            report.suiteTests = attributes.value("tests").toInt();
            report.suiteFailures = attributes.value("failures").toInt();
        } else if (reader.name() == u"testcase") {
            report.caseNames << attributes.value("name").toString();
        } else if (reader.name() == u"failure") {
            report.failureMessages << attributes.value("message").toString();
            report.failureTexts << reader.readElementText();
        }
    }
    report.wellFormed = !reader.hasError();
    report.error = reader.errorString();
    return report;
}

std::vector<StepResult> sampleResults() {
    StepResult pass;
    pass.index = 1;
    pass.total = 3;
    pass.fileName = "a&b.txt";
    pass.line = 2;
    pass.command = "44";
    pass.elapsedMs = 31.5;
    StepResult fail = pass;
    fail.index = 2;
    fail.line = 3;
    fail.command = std::string("30\x1C<x>\xFF\"'", 9);
    fail.verdict = Verdict::Fail;
    fail.reason = "the response differs";
    fail.expected = "<STX>44V*";
    fail.got = std::string("<STX>44KT&\x01\x7F\xC3 [02 34]", 21);
    StepResult third = pass;
    third.index = 3;
    third.line = 4;
    return {pass, fail, third};
}

TEST(JUnitReport, IsWellFormedWithOneCasePerStepAndTheFailureReason) {
    RunSummary summary;
    summary.passed = 2;
    summary.failed = 1;
    summary.stopped = true;
    summary.stopReason = "stopped <by> \x03 user";
    const std::string text = JUnitReportText("suite <1>.txt", sampleResults(), summary);
    const ParsedReport report = parseReport(QByteArray::fromStdString(text));
    ASSERT_TRUE(report.wellFormed) << report.error.toStdString() << "\n" << text;
    EXPECT_EQ(report.suiteTests, 3);
    EXPECT_EQ(report.suiteFailures, 1);
    ASSERT_EQ(report.caseNames.size(), 3);
    EXPECT_EQ(report.caseNames[0], "#1 a&b.txt:2 44");
    // Control characters shown by name as the pane shows them, other bytes as \xHH.
    EXPECT_EQ(report.caseNames[1], "#2 a&b.txt:3 30<FS><x>\\xFF\"'");
    ASSERT_EQ(report.failureMessages.size(), 1);
    EXPECT_EQ(report.failureMessages[0], "the response differs");
    EXPECT_EQ(report.failureTexts[0].toStdString(), "the response differs\nexpected: <STX>44V*\n"
                                                    "got: <STX>44KT&\\x01\\x7F\\xC3 [02 34]");
}

TEST(JUnitReport, IsWrittenToDiskAndAnUnwritablePathIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("report.xml").toStdString();
    std::string error;
    ASSERT_TRUE(WriteJUnitReport(path, "s", sampleResults(), RunSummary{}, error)) << error;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParsedReport report = parseReport(file.readAll());
    EXPECT_TRUE(report.wellFormed);
    EXPECT_EQ(report.caseNames.size(), 3);

    const std::string missing = dir.filePath("no/such/folder/report.xml").toStdString();
    EXPECT_FALSE(WriteJUnitReport(missing, "s", sampleResults(), RunSummary{}, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
}

} // namespace
} // namespace kestrova
