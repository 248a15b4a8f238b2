// The spool on its own: rows kept as lines and read back as they were, its bound, and the
// files an earlier program left.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "store/results_spool.h"
#include "store/spool_rows.h"
#include "store_test_rows.h"

namespace kestrova::test {
namespace {

RunRow oddRun() {
    RunRow row = startedRun("bench \"9\"", "/dev/ttyUSB0\n");
    row.runUid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    row.operatorName = "Zoë";
    row.ended = "2024-05-01T10:02:09.456Z";
    row.verdict = UnitVerdict::Fail;
    row.counts = {3, 1, 0, 2};
    row.identity = {{"firmware", "KT-PP 01.02"}, {"serial", "SN\t42"}};
    return row;
}

void expectSameRun(const RunRow& got, const RunRow& want) {
    EXPECT_EQ(got.runUid, want.runUid);
    EXPECT_EQ(got.operatorName, want.operatorName);
    EXPECT_EQ(got.station, want.station);
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.script, want.script);
    EXPECT_EQ(got.scriptSha256, want.scriptSha256);
    EXPECT_EQ(got.started, want.started);
    EXPECT_EQ(got.ended, want.ended);
    EXPECT_EQ(got.verdict, want.verdict);
    EXPECT_EQ(got.counts.passed, want.counts.passed);
    EXPECT_EQ(got.counts.failed, want.counts.failed);
    EXPECT_EQ(got.counts.errors, want.counts.errors);
    EXPECT_EQ(got.counts.skipped, want.counts.skipped);
    EXPECT_EQ(got.identity, want.identity);
}

StepDoneRow step(int seq) {
    StepDoneRow row;
    row.runUid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    row.seq = seq;
    row.step = passedStep("smoke.txt:" + std::to_string(seq) + "  44", 36.500000000000017);
    return row;
}

// Every kind of row comes back from its line as it went in, whatever its texts hold; a line
// that is not whole gives nothing.
TEST(SpoolRows, ComeBackFromTheirLinesAsTheyWent) {
    const RunRow run = oddRun();
    const auto start = rowFromSpoolLine(spoolLine(RunStartRow{run}));
    ASSERT_TRUE(start && std::holds_alternative<RunStartRow>(*start));
    expectSameRun(std::get<RunStartRow>(*start).row, run);
    const auto end = rowFromSpoolLine(spoolLine(RunEndRow{run}));
    ASSERT_TRUE(end && std::holds_alternative<RunEndRow>(*end));
    expectSameRun(std::get<RunEndRow>(*end).row, run);

    StepDoneRow failed = step(7);
    failed.step.verdict = StepVerdict::Error;
    failed.step.expected = "<STX>721*";
    failed.step.got = "\"quoted\"\r\n";
    failed.step.reason = "no answer within 2000 ms";
    const std::string line = spoolLine(failed);
    EXPECT_EQ(line.find('\n'), line.size() - 1); // one line, whatever the texts hold
    const auto back = rowFromSpoolLine(line);
    ASSERT_TRUE(back && std::holds_alternative<StepDoneRow>(*back));
    const StepDoneRow& got = std::get<StepDoneRow>(*back);
    EXPECT_EQ(got.runUid, failed.runUid);
    EXPECT_EQ(got.seq, 7);
    EXPECT_EQ(got.step.name, failed.step.name);
    EXPECT_EQ(got.step.verdict, StepVerdict::Error);
    EXPECT_EQ(got.step.ms, failed.step.ms);
    EXPECT_EQ(got.step.expected, failed.step.expected);
    EXPECT_EQ(got.step.got, failed.step.got);
    EXPECT_EQ(got.step.reason, failed.step.reason);

    const auto identity =
        rowFromSpoolLine(spoolLine(IdentityRow{run.runUid, "serial", "SN-1", "serial=SN-1"}));
    ASSERT_TRUE(identity && std::holds_alternative<IdentityRow>(*identity));
    EXPECT_EQ(std::get<IdentityRow>(*identity).value, "SN-1");
    EXPECT_EQ(std::get<IdentityRow>(*identity).identityText, "serial=SN-1");

    EXPECT_FALSE(rowFromSpoolLine(line.substr(0, line.size() / 2)));
    EXPECT_FALSE(rowFromSpoolLine("{\"kind\":\"step\",\"uid\":\"x\",\"seq\":0}\n"));
    EXPECT_FALSE(rowFromSpoolLine("{\"kind\":\"end\",\"run\":{\"uid\":\"\"}}\n"));
}

// A step's measurements come back from its line as they went: every bound and flag, a value
// no number holds kept as one that is not a number. A step line of this version without its
// list, or with a measurement not whole, is no line; one of the version before (no list)
// reads as a step without measurements.
TEST(SpoolRows, AStepsMeasurementsComeBackWhole) {
    StepDoneRow measured = step(3);
    measured.step.measurements = {
        {"supply voltage", 3.3125, "V", {3.0, 3.6, true, false}, StepVerdict::Pass},
        {"answer time", 412.0, "ms", {std::nullopt, 300.0}, StepVerdict::Fail},
        {"ratio \"a\"\n", -0.1, "", {}, StepVerdict::Pass},
        {"drift", std::numeric_limits<double>::quiet_NaN(), "mV", {-2.5, std::nullopt, false},
         StepVerdict::Fail},
    };
    const std::string line = spoolLine(measured);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto back = rowFromSpoolLine(line);
    ASSERT_TRUE(back && std::holds_alternative<StepDoneRow>(*back));
    const std::vector<Measurement>& got = std::get<StepDoneRow>(*back).step.measurements;
    ASSERT_EQ(got.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(got[k].name, measured.step.measurements[k].name);
        EXPECT_EQ(got[k].value, measured.step.measurements[k].value);
        EXPECT_EQ(got[k].unit, measured.step.measurements[k].unit);
        EXPECT_EQ(got[k].limits, measured.step.measurements[k].limits);
        EXPECT_EQ(got[k].verdict, measured.step.measurements[k].verdict);
    }
    EXPECT_TRUE(std::isnan(got[3].value));
    EXPECT_EQ(got[3].limits, measured.step.measurements[3].limits);
    EXPECT_EQ(got[3].verdict, StepVerdict::Fail);

    const std::string plain = "{\"kind\":\"step\",\"uid\":\"x\",\"seq\":1,\"verdict\":\"pass\"}\n";
    EXPECT_FALSE(rowFromSpoolLine(plain));
    const auto before = rowFromSpoolLine(plain, 2);
    ASSERT_TRUE(before && std::holds_alternative<StepDoneRow>(*before));
    EXPECT_TRUE(std::get<StepDoneRow>(*before).step.measurements.empty());
    for (const char* damaged :
         {"[{\"name\":\"v\",\"value\":\"3\",\"unit\":\"\",\"lowIn\":true,\"highIn\":true,"
          "\"verdict\":\"pass\"}]",
          "[{\"name\":\"v\",\"value\":3,\"unit\":\"\",\"lowIn\":true,\"verdict\":\"pass\"}]",
          "[{\"name\":\"v\",\"value\":3,\"unit\":\"\",\"lowIn\":true,\"highIn\":true,"
          "\"verdict\":\"maybe\"}]",
          "[{\"name\":\"v\",\"value\":3,\"unit\":\"\",\"low\":\"x\",\"lowIn\":true,"
          "\"highIn\":true,\"verdict\":\"pass\"}]",
          "{}"}) {
        SCOPED_TRACE(damaged);
        std::string withList = plain;
        withList.insert(withList.size() - 2, std::string(",\"measurements\":") + damaged);
        EXPECT_FALSE(rowFromSpoolLine(withList));
    }
}

// At its bound the spool refuses the rows whole and says so (nothing half kept), and calls
// itself nearly full from nine tenths on, so a station starts no new unit.
TEST(ResultsSpool, RefusesRowsBeyondItsBoundAndSaysSo) {
    QTemporaryDir dir;
    const std::size_t lineBytes = spoolLine(step(1)).size();
    ResultsSpool spool(dir.path().toStdString(), "results-test", lineBytes * 10);
    std::string error;
    ASSERT_TRUE(spool.append({step(1), step(2), step(3), step(4), step(5), step(6), step(7),
                              step(8)},
                             error))
        << error;
    EXPECT_FALSE(spool.nearlyFull());
    ASSERT_TRUE(spool.append({step(9)}, error)) << error;
    EXPECT_TRUE(spool.nearlyFull());
    EXPECT_FALSE(spool.append({step(10), step(11)}, error));
    EXPECT_NE(error.find("is full"), std::string::npos) << error;
    EXPECT_EQ(spool.waiting(), 9u);

    // Forwarded rows make room again; the order holds.
    const std::vector<StoreRow> first = spool.peek(4);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(std::get<StepDoneRow>(first.front()).seq, 1);
    ASSERT_TRUE(spool.sent(4, error)) << error;
    const std::vector<StoreRow> rest = spool.peek(100);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(std::get<StepDoneRow>(rest.front()).seq, 5);
    ASSERT_TRUE(spool.sent(5, error)) << error;
    EXPECT_EQ(spool.waiting(), 0u);
    EXPECT_TRUE(spool.append({step(10), step(11)}, error)) << error;
}

// What a program left: the rows it had not sent (its ".sent" says how far it got), in order,
// without a last row its kill cut short; a file another program still holds is left to it,
// and a file whose rows are all sent is removed.
TEST(ResultsSpool, TakesOverWhatAnEarlierProgramLeft) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::string error;
    std::string leftPath;
    {
        ResultsSpool earlier(folder, "results-test");
        ASSERT_TRUE(earlier.append({step(1), step(2), step(3)}, error)) << error;
        ASSERT_EQ(earlier.peek(1).size(), 1u);
        ASSERT_TRUE(earlier.sent(1, error)) << error;
        const QStringList files =
            QDir(dir.path()).entryList({QStringLiteral("results-test-*.v3.spool")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        leftPath = dir.filePath(files.front()).toStdString();
    }
    {
        QFile file(QString::fromStdString(leftPath));
        ASSERT_TRUE(file.open(QIODevice::Append));
        const std::string cut = spoolLine(step(4));
        file.write(cut.data(), static_cast<qint64>(cut.size() / 2));
    }
    ResultsSpool running(folder, "results-test");
    ASSERT_TRUE(running.append({step(9)}, error)) << error; // a program still at work

    ResultsSpool next(folder, "results-test");
    next.adoptLeftovers();
    EXPECT_EQ(next.waiting(), 2u);
    const std::vector<StoreRow> rows = next.peek(100);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<StepDoneRow>(rows[0]).seq, 2);
    EXPECT_EQ(std::get<StepDoneRow>(rows[1]).seq, 3);
    ASSERT_TRUE(next.sent(2, error)) << error;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(leftPath)));
    EXPECT_EQ(running.waiting(), 1u);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("results-test-*.v3.spool")}, QDir::Files).size(),
              1);
}

// Every row passes through the program's own file on its way, so a store that keeps up must
// not leave files behind nor make one per batch: the file stays while it is small and all
// sent, goes at once when it has grown past a twentieth of the bound, and goes at the end
// (settle). Rows not sent by then stay, their mark written, so the next program sends only
// those.
TEST(ResultsSpool, TheOwnFileStaysWhileSmallGoesWhenGrownAndAtTheEnd) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const auto files = [&] {
        return QDir(dir.path()).entryList({QStringLiteral("results-test-*.v3.spool")}, QDir::Files);
    };
    std::string error;
    const std::uint64_t limit = 20 * spoolLine(step(1)).size(); // a twentieth: one row
    {
        ResultsSpool spool(folder, "results-test");
        ASSERT_TRUE(spool.append({step(1)}, error)) << error;
        ASSERT_EQ(spool.peek(10).size(), 1u);
        ASSERT_TRUE(spool.sent(1, error)) << error;
        EXPECT_EQ(files().size(), 1) << "a small file all sent stays for the next rows";
        spool.settle();
        EXPECT_EQ(files().size(), 0) << "and goes at the end";
    }
    {
        ResultsSpool spool(folder, "results-test", limit);
        ASSERT_TRUE(spool.append({step(1)}, error)) << error;
        ASSERT_EQ(spool.peek(10).size(), 1u);
        ASSERT_TRUE(spool.sent(1, error)) << error;
        EXPECT_EQ(files().size(), 0) << "a file of a twentieth of the bound is let go";

        ASSERT_TRUE(spool.append({step(2)}, error)) << error;
        ASSERT_EQ(files().size(), 1);
        spool.settle();
        EXPECT_EQ(files().size(), 1) << "its row is not sent yet";
    }
    {
        ResultsSpool spool(folder, "results-test", 1000 * limit);
        spool.adoptLeftovers();
        ASSERT_EQ(spool.waiting(), 1u);
        ASSERT_TRUE(spool.append({step(3), step(4), step(5)}, error)) << error;
        ASSERT_EQ(spool.peek(10).size(), 1u); // the earlier program's row first
        ASSERT_TRUE(spool.sent(1, error)) << error;
        EXPECT_EQ(files().size(), 1) << "the earlier file is removed once sent";
        const std::vector<StoreRow> own = spool.peek(1);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(std::get<StepDoneRow>(own.front()).seq, 3);
        ASSERT_TRUE(spool.sent(1, error)) << error;
        spool.settle();
        EXPECT_EQ(files().size(), 1) << "two rows are not sent yet";
    }
    ResultsSpool next(folder, "results-test");
    next.adoptLeftovers();
    EXPECT_EQ(next.waiting(), 2u);
    const std::vector<StoreRow> rows = next.peek(10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<StepDoneRow>(rows[0]).seq, 4);
    ASSERT_TRUE(next.sent(2, error)) << error;
    next.settle();
    EXPECT_EQ(files().size(), 0);
}

// A service started without HOME: the spool goes to the account's home, never to a
// ".local/share" at the root of the file system.
TEST(ResultsSpool, WithoutHomeTheFolderIsTheAccountsNotTheRoot) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray chosen = qgetenv("KESTROVA_RESULTS_SPOOL");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("KESTROVA_RESULTS_SPOOL");
    const std::string folder = defaultSpoolFolder();
    qputenv("HOME", home);
    if (!data.isEmpty()) {
        qputenv("XDG_DATA_HOME", data);
    }
    if (!chosen.isEmpty()) {
        qputenv("KESTROVA_RESULTS_SPOOL", chosen);
    }
    EXPECT_EQ(folder.rfind("//", 0), std::string::npos) << folder;
    EXPECT_EQ(folder.rfind("/.local", 0), std::string::npos) << folder;
    EXPECT_TRUE(QDir::isAbsolutePath(QString::fromStdString(folder))) << folder;
    EXPECT_NE(folder.find("kestrova-tester/results-spool"), std::string::npos) << folder;
}

} // namespace
} // namespace kestrova::test
