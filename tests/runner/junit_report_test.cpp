// The JUnit report: names that stay when a script moves or grows, failures, errors and skipped
// steps as CI readers count them, any bytes made printable; checked by xmllint against an XML
// Schema of the common JUnit format.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "junit_check.h"
#include "report/junit_reader.h"
#include "report/junit_report.h"

namespace kestrova {
namespace {

using kestrova::testing::JUnitProblems;

// Writes step results as JUnit XML and reads them back in three ways: with Qt's stream reader for
// names and texts, with JUnitProblems for the schema and the counts, and with the project's own
// ReadJUnitSuites. The same four sample results feed the tests, so the expected names and counts
// follow from that one list. JUnitCaseNames keeps counts between calls, so names must be asked for
// in step order, with a fresh object for each suite list.
struct ParsedReport {
    bool wellFormed = false;
    QString error;
    QStringList caseNames;
    QStringList classNames;
    QStringList failureTexts;
    QStringList systemOut;
};

// Collects the values of all suites into flat lists in document order. Broken XML ends the loop as
// well, so wellFormed is to be checked before the lists are relied on.
ParsedReport parseReport(const QByteArray& xml) {
    ParsedReport report;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        // Taken before the reader moves on, as they belong to the current element only.
        const auto attributes = reader.attributes();
        if (reader.name() == u"testcase") {
            report.caseNames << attributes.value("name").toString();
            report.classNames << attributes.value("classname").toString();
        } else if (reader.name() == u"failure") {
            report.failureTexts << reader.readElementText();
        } else if (reader.name() == u"system-out") {
            report.systemOut << reader.readElementText();
        }
    }
    report.wellFormed = !reader.hasError();
    report.error = reader.errorString();
    return report;
}

std::vector<StepResult> sampleResults() {
    StepResult pass;
    pass.index = 1;
    pass.total = 4;
    // The folder has a character that XML must escape, and the file name has a second dot, which
    // the class name must not keep: suite.v2.txt becomes suite_v2.
    pass.fileName = "/work/a&b/suite.v2.txt";
    pass.line = 2;
    pass.command = "44";
    pass.elapsedMs = 31.5;
    StepResult fail = pass;
    fail.index = 2;
    fail.line = 3;
    // Nine bytes, among them 0x1C, which XML 1.0 does not allow, and 0xFF, which never occurs in
    // UTF-8. Markup and both kinds of quote test the escaping in an attribute.
    fail.command = std::string("30\x1C<x>\xFF\"'", 9);
    fail.verdict = StepVerdict::Fail;
    fail.reason = "the response differs";
    fail.expected = "<STX>44V*";
    // 0xC3 would start a two-byte UTF-8 character, but a blank follows, so it has to be shown as a
    // single byte, <0xC3>. The length 21 must be kept in step with the text.
    fail.got = std::string("<STX>44KT&\x01\x7F\xC3 [02 34]", 21);
    // A copy with the same command and line, as a repeated script gives, so that the second 44
    // needs a suffix.
    StepResult again = pass;
    again.index = 3;
    StepResult named = pass;
    named.index = 4;
    named.line = 9;
    named.name = "firmware version";
    return {pass, fail, again, named};
}

TEST(JUnitReport, NamesStayWhenTheScriptMovesAndRepeatedStepsGetASuffix) {
    RunSummary summary;
    summary.stopped = true;
    // Markup and a control character in the stop reason must not break the report either.
    summary.stopReason = "stopped <by> \x03 user";
    const std::string text = JUnitReportText("/work/a&b/suite.v2.txt", sampleResults(), summary);
    const ParsedReport report = parseReport(QByteArray::fromStdString(text));
    ASSERT_TRUE(report.wellFormed) << report.error.toStdString() << "\n" << text;
    EXPECT_EQ(report.caseNames,
              (QStringList{"44", "30<FS><x><0xFF>\"'", "44 (2)", "firmware version"}));
    EXPECT_EQ(report.classNames, QStringList(4, "suite_v2"));
    ASSERT_EQ(report.failureTexts.size(), 1);
    // The name leaves the line out; the failure says where the step is.
    EXPECT_EQ(report.failureTexts[0].toStdString(),
              "the response differs\nexpected: <STX>44V*\ngot: <STX>44KT&<SOH><DEL><0xC3> [02 34]"
              "\nat: /work/a&b/suite.v2.txt:3");

    // A command's occurrence counts wherever it stands; a given name counts apart from the
    // commands, and a name that came before as a command still gets its count.
    JUnitCaseNames names;
    // Blanks around a command do not count: " 44\t" and "44" are the same name, so the next 44
    // becomes "44 (2)".
    EXPECT_EQ(names.next("", " 44\t"), "44");
    EXPECT_EQ(names.next("boot", "99"), "boot");
    EXPECT_EQ(names.next("", "44"), "44 (2)");
    EXPECT_EQ(names.next("boot", "99"), "boot (2)");
    // The 99 sent twice under the name boot was not counted as a command, so this first unnamed
    // one has no suffix.
    EXPECT_EQ(names.next("", "99"), "99");
    // Here the given name equals a command already seen twice, and two cases must not share a
    // name, so it becomes "44 (3)".
    EXPECT_EQ(names.next("44", "72"), "44 (3)");
    EXPECT_EQ(JUnitClassName("C:\\tests\\smoke.txt"), "smoke");
    EXPECT_EQ(JUnitClassName("smoke"), "smoke");
}

// A step is named by what it sends, not where it stands: a step inserted above (here a
// 53 before everything, every line moving down) renames none of the steps after it.
TEST(JUnitReport, AStepInsertedAboveRenamesNoStepAfterIt) {
    const std::vector<StepResult> before = sampleResults();
    std::vector<StepResult> after = before;
    for (StepResult& result : after) {
        ++result.line;
    }
    StepResult inserted = before.front();
    // A command the sample does not have. Another 44 at the top would take the plain name itself
    // and push the later ones to (2) and (3).
    inserted.command = "53";
    after.insert(after.begin(), inserted);
    const auto names = [](const std::vector<StepResult>& results) {
        return parseReport(
                   QByteArray::fromStdString(JUnitReportText("suite.txt", results, RunSummary{})))
            .caseNames;
    };
    QStringList want = names(before);
    ASSERT_EQ(want.size(), 4);
    want.prepend("53");
    // Joined into one text, so that a failure prints both lists in readable form.
    EXPECT_EQ(names(after).join(" | ").toStdString(), want.join(" | ").toStdString());
}

TEST(JUnitReport, EveryOutcomeReadsAsTheCommonFormatSays) {
    JUnitSuite suite;
    suite.name = "smoke";
    suite.timestamp = JUnitTimestampNow();
    suite.hostname = JUnitHostName();
    suite.seconds = 1.5;
    suite.properties = {{"port", "/dev/ttyUSB0"}, {"stopped", "port lost"}};
    JUnitCaseNames names;
    for (const StepResult& result : sampleResults()) {
        suite.cases.push_back(
            JUnitCaseFor(result, names.next(result.name, result.command), "smoke"));
    }
    // Put on the failed case, with line ends of CR and LF. They come back as LF alone, as the
    // comparison further down expects.
    suite.cases[1].systemOut = "2026-12-16 14:03:07.123 TX 02 34 34 03 03\r\n"
                               "2026-12-16 14:03:07.160 RX 06 <&>\r\n";
    StepResult stopped = sampleResults()[0];
    // An error is kept apart from a failure: it must come out as an error element and be counted
    // as one.
    stopped.verdict = StepVerdict::Error;
    stopped.reason = "stopped: the run was stopped";
    suite.cases.push_back(JUnitCaseFor(stopped, "72", "smoke"));
    // Built by hand, as a step that never ran has no result to convert.
    JUnitCase skipped;
    skipped.name = "53";
    skipped.className = "smoke";
    skipped.verdict = StepVerdict::Skip;
    skipped.message = "not run: the run was stopped";
    suite.cases.push_back(skipped);
    // With a second suite the counts have to be right over several suites: 6 cases each make 12,
    // with 2 failures, 2 errors and 2 skipped.
    JUnitSuite second = suite;
    second.name = "smoke on COM4";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("report.xml");
    std::string error;
    ASSERT_TRUE(WriteJUnitReport(path.toStdString(), {suite, second}, error)) << error;
    EXPECT_EQ(JUnitProblems(path), "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("<error message=\"stopped: the run was stopped\""));
    EXPECT_TRUE(xml.contains("<skipped message=\"not run: the run was stopped\"/>"));
    const ParsedReport report = parseReport(xml);
    ASSERT_EQ(report.systemOut.size(), 2);
    EXPECT_EQ(report.systemOut[0], "2026-12-16 14:03:07.123 TX 02 34 34 03 03\n"
                                   "2026-12-16 14:03:07.160 RX 06 <&>\n");

    // A report this reader refuses is refused: the check can fail.
    QFile bad(dir.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Stays well-formed and changes just an attribute name, so it is the schema that has to refuse
    // it.
    bad.write(QByteArray(xml).replace(" hostname=", " host="));
    bad.close();
    EXPECT_NE(JUnitProblems(bad.fileName()), "");
}

TEST(JUnitReport, AReportReadBackIsTheSameReportAndAForeignFileIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    JUnitSuite suite;
    suite.name = "COM3 unit 7 serial=KT<1>";
    suite.timestamp = "2026-12-16T14:03:07";
    suite.hostname = "bench-2";
    suite.seconds = 2.5;
    suite.properties = {{"unit", "7"}, {"verdict", "error"}, {"serial", "KT<1> & \"x\""}};
    JUnitCaseNames names;
    for (const StepResult& result : sampleResults()) {
        suite.cases.push_back(JUnitCaseFor(
            result, names.next(result.name, result.command), "smoke"));
    }
    suite.cases.back().systemOut = "TX 02 34\nRX 06\n";
    // Copied after the suite is complete, so the two differ in the unit number alone.
    JUnitSuite earlier = suite;
    earlier.properties[0].second = "12";
    const std::string path = dir.filePath("station.xml").toStdString();
    std::string error;
    ASSERT_TRUE(WriteJUnitReport(path, {earlier, suite}, error)) << error;

    const std::vector<JUnitSuite> read = ReadJUnitSuites(path, error);
    EXPECT_EQ(error, "");
    // Compared as written text, so whatever the writer puts out must survive the reading, the
    // escaped characters in name and properties included.
    EXPECT_EQ(JUnitReportText(read), JUnitReportText({earlier, suite}));
    // The earlier suite has 12 and the later one 7, so the number is not simply taken from the
    // last suite in the file.
    EXPECT_EQ(LastUnitNumber(read), 12u);

    // A file that does not exist yet is a normal start: no suites and no error. The notes below
    // also give no suites, but with an error, so a caller must look at both to tell the cases
    // apart.
    EXPECT_TRUE(ReadJUnitSuites(dir.filePath("none.xml").toStdString(), error).empty());
    EXPECT_EQ(error, "");
    QFile foreign(dir.filePath("notes.txt"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("shift notes, not a report\n");
    foreign.close();
    EXPECT_TRUE(ReadJUnitSuites(foreign.fileName().toStdString(), error).empty());
    EXPECT_NE(error, "");
}

TEST(JUnitReport, AnUnwritablePathIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string missing = dir.filePath("no/such/folder/report.xml").toStdString();
    std::string error;
    // Missing folders are not created: the write fails, and the message must name the path.
    EXPECT_FALSE(WriteJUnitReport(missing, "s", sampleResults(), RunSummary{}, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
}

} // namespace
} // namespace kestrova
