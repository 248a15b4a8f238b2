// The station core over simulated PIN-pads on the real event loop: its units are numbered on
// from the number given (or from the report's), counted by verdict, and its report holds the
// earlier sessions' units, every unit as it ends and the under-way mark until it is stopped.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "runner/junit_reader.h"
#include "runner/run_report_marks.h"
#include "runner/station_core.h"

namespace kestrova {
namespace {

using kestrova::testing::RunEventsUntil;
using kestrova::testing::TestApp;

// The longest a wait may take, in milliseconds. When it runs out the wait gives false and the
// ASSERT around it ends the test instead of letting it hang.
constexpr int kBoundMs = 20000;

// Uses EXPECT because a function that returns a value cannot hold an ASSERT; a text with errors
// gives an empty Script.
Script scriptOf(const std::string& text) {
    ScriptParse parse = ParseScript(text, "station.txt");
    EXPECT_TRUE(parse.errors.empty());
    return parse.script.value_or(Script{});
}

// An operator who always gives the same answer, later from the event loop as a face does.
class FixedOperator : public OperatorPrompt {
public:
    explicit FixedOperator(OperatorAnswer answer) : answer_(answer) {}
    void ask(const void*, const std::string&, const std::string&,
             std::function<void(OperatorAnswer)> answer) override {
        // The answer comes after ask() has returned, so the station never hears it inside its own
        // call. The lambda holds copies and does not touch this object when it runs.
        QTimer::singleShot(0, [answer, given = answer_] { answer(given); });
    }
    void askValue(const void*, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>)> answer) override {
        // No value is ever given, whatever answer the operator was built with; the scripts in
        // these tests ask for none.
        QTimer::singleShot(0, [answer] { answer(std::nullopt); });
    }
    // Nothing is cancelled: an answer already queued is still delivered.
    void withdraw(const void*) override {}

private:
    OperatorAnswer answer_;
};

struct Ended {
    int port = -1;
    std::uint64_t unit = 0;
    // A finished unit must not keep this starting value; the tests compare it with a final
    // verdict.
    UnitVerdict verdict = UnitVerdict::Running;
};

// A station over `answers.size()` simulated PIN-pads, each port's operator check answered as
// given; what its units came to as it heard them.
struct Session {
    Session(const std::string& script, const std::vector<OperatorAnswer>& answers)
        : core(scriptOf(script), RunOptions{}, UnitStart{}) {
        TestApp();
        for (const OperatorAnswer answer : answers) {
            operators.push_back(std::make_unique<FixedOperator>(answer));
            // Ports are numbered in the order they are added, so answers[0] belongs to port 0. The
            // core gets a plain pointer, which stays good while the vector grows because each
            // operator is allocated by itself.
            core.addPort("simulator", PortConfig{}, operators.back().get());
        }
        QObject::connect(&core, &StationCore::unitFinished, &core,
                         [this](int port, const UnitStart& start, const UnitEnd& end) {
            // Both halves of the signal must speak of the same unit, or results would be filed
            // under another number.
            EXPECT_EQ(start.unit, end.unit);
            ended.push_back(Ended{port, end.unit, end.verdict});
        });
        QObject::connect(&core, &StationCore::reportProblem, &core,
                         [this](const std::string& error) { problems.push_back(error); });
    }

    // Starts the station, so it is called once per session, after the report, the first number and
    // the kept ports are set. Units on several ports may end in one turn of the event loop, hence
    // "at least" and not "exactly".
    bool runUntilUnitsEnded(std::size_t count) {
        core.start();
        return RunEventsUntil([&] { return ended.size() >= count; }, kBoundMs);
    }

    // Declared before the core and so destroyed after it, because the core's ports hold pointers
    // to these operators.
    std::vector<std::unique_ptr<FixedOperator>> operators;
    StationCore core;
    std::vector<Ended> ended;
    std::vector<std::string> problems;
};

// Reads the report back from disk, so it shows what another program would find there at that
// moment. The under-way mark is itself a suite in the file and gets a fixed name here, which lets
// the tests compare its place among the units.
std::vector<std::string> suiteNames(const std::string& path) {
    std::string error;
    std::vector<std::string> names;
    for (const JUnitSuite& suite : ReadJUnitSuites(path, error)) {
        names.push_back(IsRunMarkSuite(suite) ? "(under way)" : suite.name);
    }
    EXPECT_EQ(error, "");
    return names;
}

// Ports run side by side and may end in any order, so the numbers are sorted before they are
// compared.
std::vector<std::uint64_t> sortedUnits(const std::vector<Ended>& ended) {
    std::vector<std::uint64_t> units;
    for (const Ended& e : ended) {
        units.push_back(e.unit);
    }
    std::sort(units.begin(), units.end());
    return units;
}

TEST(StationCore, NumbersUnitsOnFromTheFirstNumberAndCountsThemByVerdict) {
    Session session(";@prompt Does the display show HELLO?\n44\n",
                    {OperatorAnswer::Pass, OperatorAnswer::Fail, OperatorAnswer::NoOperator});
    // The number last used, not the next one: after 41 the three units get 42, 43 and 44.
    session.core.setLastUnitNumber(41);
    ASSERT_TRUE(session.runUntilUnitsEnded(3));

    EXPECT_EQ(sortedUnits(session.ended), (std::vector<std::uint64_t>{42, 43, 44}));
    for (const Ended& e : session.ended) {
        // The port decides the verdict because the answers were given in port order. A check that
        // no operator answers is an error, not a failure of the unit.
        const UnitVerdict expected = e.port == 0   ? UnitVerdict::Pass
                                     : e.port == 1 ? UnitVerdict::Fail
                                                   : UnitVerdict::Error;
        EXPECT_EQ(e.verdict, expected) << "port " << e.port;
    }
    const UnitCounts& counts = session.core.counts();
    EXPECT_EQ(counts.pass, 1u);
    EXPECT_EQ(counts.fail, 1u);
    EXPECT_EQ(counts.error, 1u);
    EXPECT_EQ(session.core.lastUnitNumber(), 44u);
    EXPECT_TRUE(session.core.stop("the station was stopped"));
    EXPECT_FALSE(session.core.running());
    EXPECT_TRUE(session.problems.empty());
}

// A unit kept from before is not tested when the station starts; retest() tests the finished
// unit on its port again, and only a finished one.
TEST(StationCore, AKeptUnitIsTestedOnlyWhenARetestAsks) {
    Session session("44\n", {OperatorAnswer::Pass, OperatorAnswer::Pass});
    std::vector<int> kept;
    QObject::connect(&session.core, &StationCore::kept, &session.core,
                     [&kept](int port) { kept.push_back(port); });
    // Set before the start, so the unit on port 1 is taken as one already dealt with.
    session.core.keepPlugged(1);
    EXPECT_FALSE(session.core.retest(0)) << "not started";
    ASSERT_TRUE(session.runUntilUnitsEnded(1));
    // Waited for separately, since the unit on port 0 may end before or after port 1 reports its
    // kept unit.
    ASSERT_TRUE(RunEventsUntil([&] { return !kept.empty(); }, kBoundMs));
    EXPECT_EQ(kept, std::vector<int>{1});
    // Still one after the kept signal: keeping a unit neither tests it nor adds a result.
    ASSERT_EQ(session.ended.size(), 1u);
    EXPECT_EQ(session.ended[0].port, 0);
    EXPECT_TRUE(session.core.finishedUnitPlugged(1));
    // There are just ports 0 and 1, so a port that does not exist is refused with false.
    EXPECT_FALSE(session.core.retest(7));

    ASSERT_TRUE(session.core.retest(1));
    EXPECT_FALSE(session.core.retest(1)) << "under test already";
    ASSERT_TRUE(RunEventsUntil([&] { return session.ended.size() == 2; }, kBoundMs));
    EXPECT_EQ(session.ended[1].port, 1);
    EXPECT_EQ(session.ended[1].verdict, UnitVerdict::Pass);
    // The kept unit used up no number while it waited; its retest takes the next one, 2.
    EXPECT_EQ(sortedUnits(session.ended), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(session.core.stop("the station was stopped"));
}

TEST(StationCore, TheReportKeepsEarlierUnitsAddsEachUnitAndIsMarkedUnderWayUntilStopped) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("units.xml").toStdString();
    {
        // The inner block ends this session before the next one opens the same report.
        Session first("44\n", {OperatorAnswer::Pass});
        std::string error;
        ASSERT_TRUE(first.core.keepReport(path, "station.txt", error)) << error;
        ASSERT_TRUE(first.runUntilUnitsEnded(1));
        // Written as the unit ended, and not finished while the station goes on.
        EXPECT_EQ(suiteNames(path),
                  (std::vector<std::string>{"simulator unit 1", "(under way)"}));
        // Stopping writes the report once more without the mark, which is how a reader tells a
        // finished report from one still growing.
        EXPECT_TRUE(first.core.stop("the station was stopped"));
        EXPECT_EQ(suiteNames(path), (std::vector<std::string>{"simulator unit 1"}));
    }

    Session second("44\n", {OperatorAnswer::Pass, OperatorAnswer::Pass});
    std::string error;
    ASSERT_TRUE(second.core.keepReport(path, "station.txt", error)) << error;
    // Taken from the report's "simulator unit 1", with no call to setLastUnitNumber, so numbers go
    // on across sessions without repeating.
    EXPECT_EQ(second.core.lastUnitNumber(), 1u);
    ASSERT_TRUE(second.runUntilUnitsEnded(2));
    EXPECT_EQ(sortedUnits(second.ended), (std::vector<std::uint64_t>{2, 3}));
    const std::vector<std::string> underWay = suiteNames(path);
    // One earlier unit, two new ones and the mark, which stays last as units are added before it.
    ASSERT_EQ(underWay.size(), 4u);
    EXPECT_EQ(underWay.front(), "simulator unit 1");
    EXPECT_EQ(underWay.back(), "(under way)");
    EXPECT_TRUE(second.core.stop("the station was stopped"));
    const std::vector<std::string> finished = suiteNames(path);
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0], "simulator unit 1");
    // Suites stand in the order the units ended, which differs from run to run, so the expected
    // names are built from what this session heard.
    EXPECT_EQ(std::vector<std::string>(finished.begin() + 1, finished.end()),
              (std::vector<std::string>{"simulator unit " + std::to_string(second.ended[0].unit),
                                        "simulator unit " + std::to_string(second.ended[1].unit)}));
}

TEST(StationCore, AStepThatDidNotPassCarriesItsWireTraceInTheReport) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("units.xml").toStdString();
    // 72 is acknowledged and passes. The answer to 44 does not begin with 99, so the second step
    // fails and the unit has one step of each kind.
    Session session("72\n;@expect response <STX>99*\n44\n", {OperatorAnswer::Pass});
    std::string error;
    ASSERT_TRUE(session.core.keepReport(path, "station.txt", error)) << error;
    ASSERT_TRUE(session.runUntilUnitsEnded(1));
    ASSERT_TRUE(session.core.stop("the station was stopped"));

    const std::vector<JUnitSuite> suites = ReadJUnitSuites(path, error);
    // With the mark gone after the stop, the unit's own suite is the only one left.
    ASSERT_EQ(suites.size(), 1u) << error;
    ASSERT_EQ(suites[0].cases.size(), 2u);
    EXPECT_EQ(suites[0].cases[0].verdict, StepVerdict::Pass);
    EXPECT_EQ(suites[0].cases[0].systemOut, "");
    EXPECT_EQ(suites[0].cases[1].verdict, StepVerdict::Fail);
    // The failed step's own bytes, not the step before it.
    EXPECT_NE(suites[0].cases[1].systemOut.find("TX 02 34 34 03"), std::string::npos)
        << suites[0].cases[1].systemOut;
    EXPECT_EQ(suites[0].cases[1].systemOut.find("TX 02 37 32 03"), std::string::npos)
        << suites[0].cases[1].systemOut;
}

TEST(StationCore, AReportThatCannotBeWrittenIsSaidOnceAndTheStopSaysSoAgain) {
    QTemporaryDir dir;
    Session session("44\n", {OperatorAnswer::Pass, OperatorAnswer::Pass});
    std::string error;
    // The folder "gone" was never made. A report that does not exist yet is accepted, so the
    // trouble shows when the first unit is written.
    ASSERT_TRUE(session.core.keepReport(dir.filePath("gone/units.xml").toStdString(),
                                        "station.txt", error))
        << error;
    ASSERT_TRUE(session.runUntilUnitsEnded(2));
    // Two units ended and neither could be written, but the operator is told once and not after
    // each unit.
    EXPECT_EQ(session.problems.size(), 1u);
    // The stop tries the report a last time; its false tells the caller that the results are not
    // on disk.
    EXPECT_FALSE(session.core.stop("the station was stopped"));
    EXPECT_EQ(session.problems.size(), 2u);
}

TEST(StationCore, AFileThatIsNoReportOfOursIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("notes.xml").toStdString();
    {
        // The braces close the file, so its bytes are written before the station looks at it.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<notes>keep me</notes>\n");
    }
    Session session("44\n", {OperatorAnswer::Pass});
    std::string error;
    EXPECT_FALSE(session.core.keepReport(path, "station.txt", error));
    EXPECT_NE(error, "");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, since a refusal must not rewrite or empty a file that belongs to
    // someone else.
    EXPECT_EQ(file.readAll().toStdString(), "<notes>keep me</notes>\n");
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// A gate that holds units back (the results spool nearly full): the unit on the port waits
// and is said to wait once, and is tested once the gate lets it through.
TEST(StationCore, AUnitWaitsWhileTheGateHoldsItAndIsTestedOnceItOpens) {
    Session session("44\n", {OperatorAnswer::Pass});
    int asked = 0;
    bool open = false;
    // What the gate returns is the reason shown for holding the unit. It reads open afresh on each
    // call, so the test can open the gate in mid-run.
    session.core.setUnitGate([&]() -> std::string {
        ++asked;
        return open ? "" : "the results spool is nearly full";
    });
    std::vector<std::string> held;
    QObject::connect(&session.core, &StationCore::unitHeld, &session.core,
                     [&](int port, const std::string& why) {
        held.push_back(session.core.portName(port) + ": " + why);
    });
    // Started directly, because runUntilUnitsEnded() would wait for a unit that cannot end while
    // the gate is shut.
    session.core.start();
    // A second call shows that the station asks again by itself while the unit waits. Without it,
    // the single notice checked below would prove nothing.
    ASSERT_TRUE(RunEventsUntil([&] { return asked >= 2; }, kBoundMs));
    EXPECT_TRUE(session.ended.empty());
    EXPECT_EQ(held, std::vector<std::string>{"simulator: the results spool is nearly full"});
    open = true;
    ASSERT_TRUE(RunEventsUntil([&] { return session.ended.size() == 1; }, kBoundMs));
    EXPECT_EQ(session.ended.front().verdict, UnitVerdict::Pass);
    // Opening the gate must not announce the wait again.
    EXPECT_EQ(held.size(), 1u);
    EXPECT_TRUE(session.core.stop("the station was stopped"));
}

} // namespace
} // namespace kestrova
