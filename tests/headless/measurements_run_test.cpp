// Measurements end to end: kestrova-tester --run against kestrova-sim (seeded, slowed, told to
// drift) and against a pseudo-terminal played by the test, with the step lines, the exit
// codes, the report's properties and the script errors a user sees.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>

#include "junit_check.h"
#include "sim/pinpad_readings.h"
#include "tester_process.h"
#include "verdict/measurement_text.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <poll.h>
#include <unistd.h>

#include "framing/control_chars.h"
#include "pty_device.h"
#endif

namespace kestrova {
namespace {

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using testing::JUnitProblems;
using testing::Outcome;
using testing::PtyDevice;

// The readings kestrova-sim answers first for a seed, in thousandths of a volt and counts.
struct Readings {
    // Whole thousandths let a test move a limit by exactly one step of the reading, with no
    // floating-point error creeping in.
    long millivolts = 0;
    unsigned count = 0;
};

// Draws the expected numbers from the generator in sim/pinpad_readings.h instead of fixing them in
// the tests. They match a run only while a fresh simulator given the same seed starts with the
// same draw.
Readings firstReadings(std::uint64_t seed) {
    PinPadReadings readings;
    readings.seed = seed;
    const std::string text = nextReadings(readings);
    double volts = 0.0;
    float celsius = 0.0f;
    Readings out;
    // The temperature is read only to get past it to the hexadecimal count. The check does not
    // stop the function, so after a mismatch the fields that were not read stay zero.
    EXPECT_EQ(std::sscanf(text.c_str(), "V=%lf;T=%f;A=%X", &volts, &celsius, &out.count), 3);
    // Rounding matters because decimals are rarely exact in binary: a product just under 3310
    // would be cut to 3309 by a plain cast.
    out.millivolts = std::lround(volts * 1000.0);
    return out;
}

// Keeps three decimals, so 3310 gives "3.310". The scripts' limits are built from this form, while
// said() gives the form expected in the output.
QString volts(long millivolts) {
    return QString::asprintf("%.3f", static_cast<double>(millivolts) / 1000.0);
}

// As every face writes a number: the shortest text that reads back ("3.31", not "3.310").
QString said(const QString& number) {
    return QString::fromStdString(measurementNumber(number.toDouble()));
}

// Every value of `name` the run's lines show, in order.
QStringList valuesShown(const QString& out, const QString& name) {
    QStringList values;
    // The name is escaped so that its characters match literally. The number ends at the first
    // character outside the class, such as the space before a unit. Nothing anchors the start, so
    // a name that is the tail of another would collect both.
    QRegularExpression pattern(QRegularExpression::escape(name) + "=([-+0-9.e]+)");
    for (auto it = pattern.globalMatch(out); it.hasNext();) {
        values << it.next().captured(1);
    }
    return values;
}

class MeasurementsRun : public testing::TesterFixture {
protected:
    // Asks for a simulator on each call, which the callers rely on: every run has to begin at the
    // seed's first reading.
    Outcome runScript(const QByteArray& script, const QStringList& simArgs,
                      const QStringList& more = {}) {
        const QString port = startSim(simArgs);
        // A fatal assertion cannot be used here, because it returns without a value and this
        // function returns an Outcome.
        EXPECT_FALSE(port.isEmpty());
        return runTester(QStringList{"--run", writeFile("m.txt", script), "--port", port} + more);
    }
};

TEST_F(MeasurementsRun, TheExampleRunsAsItIsAgainstTheBuiltInSimulator) {
    const QString report = dir.filePath("m.xml");
    const Outcome run = runTester({"--run", QStringLiteral(KT_EXAMPLES_DIR) + "/measurements.txt",
                                   "--port", "simulator", "--junit", report});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(valuesShown(run.out, "supply voltage").size(), 1) << run.out.toStdString();
    // Only the text around the numbers is matched, so the check does not depend on which readings
    // the simulator gives.
    EXPECT_TRUE(run.out.contains(" V (3.2..3.4 V), adc=")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(" (2944..3200)")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(" ms (<=1000 ms)")) << run.out.toStdString();
    EXPECT_EQ(JUnitProblems(report), "");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // The first entry stops at the opening quote because the reading is not fixed here. The last
    // one looks for "&lt;=1000" because a raw "<" may not stand in an XML attribute.
    for (const char* property :
         {"<property name=\"measurement:supply voltage\" value=\"",
          "<property name=\"measurement:supply voltage:unit\" value=\"V\"/>",
          "<property name=\"measurement:supply voltage:limits\" value=\"3.2..3.4\"/>",
          "<property name=\"measurement:supply voltage:verdict\" value=\"pass\"/>",
          "<property name=\"measurement:adc:limits\" value=\"2944..3200\"/>",
          "<property name=\"measurement:answer time:unit\" value=\"ms\"/>",
          "<property name=\"measurement:answer time:limits\" value=\"&lt;=1000\"/>"}) {
        EXPECT_TRUE(xml.contains(QString::fromUtf8(property))) << property << "\n"
                                                               << xml.toStdString();
    }
}

TEST_F(MeasurementsRun, EachLimitBrokenByALittleFailsTheStepSayingByWhat) {
    // The same seed goes to firstReadings() and to --seed; limits one thousandth away from the
    // reading mean nothing otherwise.
    constexpr int kSeed = 5;
    const Readings first = firstReadings(kSeed);
    // For a reading of 3.310 V the neighbours are 3.311 and 3.309, so below..above holds it and
    // above..3.6 just misses it. The reading must lie between 3.0 and 3.6 with room to spare, or a
    // case would have limits that leave no value and end as a script error.
    const QString v = volts(first.millivolts);
    const QString above = volts(first.millivolts + 1);
    const QString below = volts(first.millivolts - 1);
    // The limit is written in hexadecimal but the step line shows decimal: a count of 3000 goes in
    // as 0xBB8 and comes out as 3000.
    const QString hex = QString::asprintf("0x%X", first.count);
    struct Case {
        QString measure; // the directive's words after the name
        int exitCode;
        QString saying;
    };
    // Inclusive limits pass on the exact reading; strict ones fail with the "at the limit"
    // wording. The last case reads the count as decimal: counts from 2944 to 3200 are B80 to C80
    // and so hold a letter, which makes the step fail as a differing response rather than a broken
    // limit.
    const Case cases[] = {
        {"response <STX>R10V={#};* " + below + ".." + above + " V", 0, "supply=" + said(v) + " V"},
        {"response <STX>R10V={#};* " + above + "..3.6 V", 1,
         "-- supply " + said(v) + " V below the limit " + said(above) + " V"},
        {"response <STX>R10V={#};* 3.0.." + below + " V", 1,
         "-- supply " + said(v) + " V above the limit " + said(below) + " V"},
        {"response <STX>R10V={#};* <=" + v + " V", 0, "(<=" + said(v) + " V)"},
        {"response <STX>R10V={#};* >=" + above + " V", 1,
         "-- supply " + said(v) + " V below the limit " + said(above) + " V"},
        {"response <STX>R10V={#};* <" + v + " V", 1,
         "at the limit " + said(v) + " V, which it must stay under"},
        {"response <STX>R10*;A={#x}<ETX> =" + hex, 0, QString("supply=%1 (=%1)").arg(first.count)},
        {"response <STX>R10*;A={#x}<ETX> >" + hex, 1,
         QString("-- supply %1 at the limit %1, which it must stay above").arg(first.count)},
        {"response <STX>R10*;A={#}<ETX>", 1,
         "-- the response differs; expected <STX>R10*;A={#}<ETX>; got ACK, <STX>R10V="},
    };
    // Each case gets its own run, because a second R1 to the same simulator would be answered with
    // a later reading than the one the limits were built from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure.toStdString());
        const Outcome run = runScript(";@measure supply " + c.measure.toUtf8() + "\nR1\n",
                                      {"--seed", QString::number(kSeed)});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.saying)) << run.out.toStdString();
    }
}

TEST_F(MeasurementsRun, ASlowDeviceBreaksATimeLimitAndTheOneSidedLowLimitHolds) {
    // Both limits time the same command: a delay of 400 ms satisfies >=10 and breaks <=300.
    const Outcome slow =
        runScript(";@measure \"answer time\" time >=10\n;@measure \"answer time 2\" time "
                  "<=300\n;@expect response <STX>44*\n44\n",
                  {"--response-delay", "400"});
    EXPECT_EQ(slow.exitCode, 1) << slow.out.toStdString();
    const QRegularExpression breach("-- answer time 2 ([0-9.]+) ms above the limit 300 ms(\\n|;)");
    const QRegularExpressionMatch match = breach.match(slow.out);
    ASSERT_TRUE(match.hasMatch()) << slow.out.toStdString();
    // The delay is a floor. A busy machine can only add to it, so no upper bound is checked.
    EXPECT_GE(match.captured(1).toDouble(), 400.0);
    // The low limit held: only the high one is said.
    EXPECT_FALSE(slow.out.contains("below the limit")) << slow.out.toStdString();
}

TEST_F(MeasurementsRun, ReadingsRepeatForASeedAndDriftWhenTold) {
    // The measurement has a unit but no limits, so no reading can fail it and all 30 are shown.
    const QByteArray script = ";@repeat 30\n;@measure v response <STX>R10V={#};* V\n;@expect "
                              "response <STX>R10*\nR1\n;@end\n";
    const Outcome once = runScript(script, {"--seed", "9"});
    const Outcome again = runScript(script, {"--seed", "9"});
    const Outcome other = runScript(script, {"--seed", "10"});
    const QStringList values = valuesShown(once.out, "v");
    ASSERT_EQ(values.size(), 30) << once.out.toStdString();
    EXPECT_EQ(valuesShown(again.out, "v"), values);
    // Whole lists are compared, since two seeds may well share a single value.
    EXPECT_NE(valuesShown(other.out, "v"), values);
    EXPECT_GT(QSet<QString>(values.begin(), values.end()).size(), 10); // a spread, not one value

    // Drifting up by one spread (0.015 V) an answer: the last is well above the first.
    const Outcome drifting = runScript(script, {"--seed", "9", "--drift", "1"});
    const QStringList drifted = valuesShown(drifting.out, "v");
    ASSERT_EQ(drifted.size(), 30);
    // From the first to the last of 30 answers there are 29 steps, about 29 x 0.015 = 0.435 V.
    // Asking for 0.2 leaves room for the random spread at both ends.
    EXPECT_GT(drifted.last().toDouble() - drifted.first().toDouble(), 0.2)
        << drifting.out.toStdString();
}

TEST_F(MeasurementsRun, BadLimitsAreScriptErrorsNamingTheLineAndNothingIsSent) {
    const Outcome run = runScript(";@measure v response <STX>R10V={#};* 3.6..3.0 V\nR1\n"
                                  ";@measure w response <STX>R10V=*\nR1\n"
                                  ";@measure t time <=x\n44\n",
                                  {"--seed", "1"});
    // Exit code 2 sets a script error apart from the 1 of a failed step.
    EXPECT_EQ(run.exitCode, 2);
    const QString path = dir.filePath("m.txt");
    for (const QString& error :
         {path + ":1: measure \"v\": limits \"3.6..3.0\" leave no value",
          path + ":3: measure \"w\": the pattern needs one place for the number",
          path + ":5: measure \"t\": limits are LOW..HIGH"}) {
        EXPECT_TRUE(run.err.contains(error)) << error.toStdString() << "\n"
                                             << run.err.toStdString();
    }
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

// A device played by the test on a pseudo-terminal: it answers every frame with an ACK and
// one readings frame whose numbers sit exactly on the limits.
TEST_F(MeasurementsRun, ValuesOnTheLimitsFromADeviceOnAPseudoTerminal) {
    PtyDevice device;
    ASSERT_TRUE(device.ok());
    // Without raw mode the terminal layer could echo, translate or act on control bytes and so
    // damage the frames.
    device.makeRaw();
    // 3.600 must compare equal to a limit written 3.6, -0.1 brings in a sign, and 00FF is 15 x 16
    // + 15 = 255.
    const std::string body = "R10V=3.600;T=-0.1;A=00FF";
    std::string frame = std::string(1, STX) + body + ETX;
    char lrc = 0;
    // The check byte is the XOR of everything after STX, ETX included, so the loop starts at 1. It
    // is appended only afterwards, so that it does not count itself.
    for (std::size_t k = 1; k < frame.size(); ++k) {
        lrc = static_cast<char>(lrc ^ frame[k]);
    }
    frame += lrc;
    // The first R1 meets all three limits; the second gets the same 3.600 but under a strict
    // limit, so only that step fails.
    const QString script = writeFile("edge.txt", ";@measure v response <STX>R10V={#};* <=3.6 V\n"
                                                 ";@measure t response *T={#};* <0 C\n"
                                                 ";@measure a response *A={#x}<ETX> =0xff\n"
                                                 "R1\n"
                                                 ";@measure v response <STX>R10V={#};* <3.6 V\n"
                                                 "R1\n");
    QProcess tester;
    startTester(tester, {"--run", script, "--port", QString::fromStdString(device.slavePath())});
    std::string heard;
    QElapsedTimer clock;
    clock.start();
    // Until the program has ended (a minute at most); the device's reads let its events run.
    while (tester.state() != QProcess::NotRunning && !tester.waitForFinished(20) &&
           clock.elapsed() < 60000) {
        heard += device.receive(1, 50);
        // Each command ends with ETX and its LRC; the ACKs for our frames come alone.
        for (std::size_t end = heard.find(ETX); end != std::string::npos && end + 1 < heard.size();
             end = heard.find(ETX)) {
            // Removes everything up to ETX and the LRC behind it. The loop gets here only once
            // that last byte has arrived, so a command split between two reads waits in the
            // buffer.
            heard.erase(0, end + 2);
            device.send(std::string(1, ACK) + frame);
        }
    }
    // Ending a stuck program here still lets the checks below print what it had written.
    if (tester.state() != QProcess::NotRunning) {
        tester.kill();
        tester.waitForFinished(5000);
        ADD_FAILURE() << "the run did not end within a minute";
    }
    const QString out = QString::fromUtf8(tester.readAllStandardOutput());
    EXPECT_EQ(tester.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("v=3.6 V (<=3.6 V), t=-0.1 C (<0 C), a=255 (=255)"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("-- v 3.6 V at the limit 3.6 V, which it must stay under"))
        << out.toStdString();
}

#endif

} // namespace
} // namespace kestrova
