// The station core over simulated PIN-pads on the real event loop: its units are numbered on
// from the number given (or from the report's), counted by verdict, and its report holds the
// earlier sessions' units, every unit as it ends and the under-way mark until it is stopped.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "runner/asked_value.h"
#include "runner/device_run.h"
#include "report/junit_reader.h"
#include "station/results_target.h"
#include "report/run_report_marks.h"
#include "station/station_core.h"
#include "store/shift_reader.h"
#include "store/store_target.h"

namespace kestrova {
namespace {

using kestrova::testing::RunEventsUntil;
using kestrova::testing::TestApp;

constexpr int kBoundMs = 20000;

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
        QTimer::singleShot(0, [answer, given = answer_] { answer(given); });
    }
    void askValue(const void*, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>)> answer) override {
        QTimer::singleShot(0, [answer] { answer(std::nullopt); });
    }
    void withdraw(const void*) override {}

private:
    OperatorAnswer answer_;
};

struct Ended {
    int port = -1;
    std::uint64_t unit = 0;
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
            core.addPort("simulator", PortConfig{}, operators.back().get());
        }
        QObject::connect(&core, &StationCore::unitFinished, &core,
                         [this](int port, const UnitStart& start, const UnitEnd& end) {
            EXPECT_EQ(start.unit, end.unit);
            ended.push_back(Ended{port, end.unit, end.verdict});
        });
        QObject::connect(&core, &StationCore::reportProblem, &core,
                         [this](const std::string& error) { problems.push_back(error); });
    }

    bool runUntilUnitsEnded(std::size_t count) {
        core.start();
        return RunEventsUntil([&] { return ended.size() >= count; }, kBoundMs);
    }

    std::vector<std::unique_ptr<FixedOperator>> operators;
    StationCore core;
    std::vector<Ended> ended;
    std::vector<std::string> problems;
};

std::vector<std::string> suiteNames(const std::string& path) {
    std::string error;
    std::vector<std::string> names;
    for (const JUnitSuite& suite : ReadJUnitSuites(path, error)) {
        names.push_back(IsRunMarkSuite(suite) ? "(under way)" : suite.name);
    }
    EXPECT_EQ(error, "");
    return names;
}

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
    session.core.setLastUnitNumber(41);
    ASSERT_TRUE(session.runUntilUnitsEnded(3));

    EXPECT_EQ(sortedUnits(session.ended), (std::vector<std::uint64_t>{42, 43, 44}));
    for (const Ended& e : session.ended) {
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
    session.core.keepPlugged(1);
    EXPECT_FALSE(session.core.retest(0)) << "not started";
    ASSERT_TRUE(session.runUntilUnitsEnded(1));
    ASSERT_TRUE(RunEventsUntil([&] { return !kept.empty(); }, kBoundMs));
    EXPECT_EQ(kept, std::vector<int>{1});
    ASSERT_EQ(session.ended.size(), 1u);
    EXPECT_EQ(session.ended[0].port, 0);
    EXPECT_TRUE(session.core.finishedUnitPlugged(1));
    EXPECT_FALSE(session.core.retest(7));

    ASSERT_TRUE(session.core.retest(1));
    EXPECT_FALSE(session.core.retest(1)) << "under test already";
    ASSERT_TRUE(RunEventsUntil([&] { return session.ended.size() == 2; }, kBoundMs));
    EXPECT_EQ(session.ended[1].port, 1);
    EXPECT_EQ(session.ended[1].verdict, UnitVerdict::Pass);
    EXPECT_EQ(sortedUnits(session.ended), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(session.core.stop("the station was stopped"));
}

TEST(StationCore, TheReportKeepsEarlierUnitsAddsEachUnitAndIsMarkedUnderWayUntilStopped) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("units.xml").toStdString();
    {
        Session first("44\n", {OperatorAnswer::Pass});
        std::string error;
        ASSERT_TRUE(first.core.keepReport(path, "station.txt", error)) << error;
        ASSERT_TRUE(first.runUntilUnitsEnded(1));
        // Written as the unit ended, and not finished while the station goes on.
        EXPECT_EQ(suiteNames(path),
                  (std::vector<std::string>{"simulator unit 1", "(under way)"}));
        EXPECT_TRUE(first.core.stop("the station was stopped"));
        EXPECT_EQ(suiteNames(path), (std::vector<std::string>{"simulator unit 1"}));
    }

    Session second("44\n", {OperatorAnswer::Pass, OperatorAnswer::Pass});
    std::string error;
    ASSERT_TRUE(second.core.keepReport(path, "station.txt", error)) << error;
    EXPECT_EQ(second.core.lastUnitNumber(), 1u);
    ASSERT_TRUE(second.runUntilUnitsEnded(2));
    EXPECT_EQ(sortedUnits(second.ended), (std::vector<std::uint64_t>{2, 3}));
    const std::vector<std::string> underWay = suiteNames(path);
    ASSERT_EQ(underWay.size(), 4u);
    EXPECT_EQ(underWay.front(), "simulator unit 1");
    EXPECT_EQ(underWay.back(), "(under way)");
    EXPECT_TRUE(second.core.stop("the station was stopped"));
    const std::vector<std::string> finished = suiteNames(path);
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0], "simulator unit 1");
    EXPECT_EQ(std::vector<std::string>(finished.begin() + 1, finished.end()),
              (std::vector<std::string>{"simulator unit " + std::to_string(second.ended[0].unit),
                                        "simulator unit " + std::to_string(second.ended[1].unit)}));
}

TEST(StationCore, AStepThatDidNotPassCarriesItsWireTraceInTheReport) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("units.xml").toStdString();
    Session session("72\n;@expect response <STX>99*\n44\n", {OperatorAnswer::Pass});
    std::string error;
    ASSERT_TRUE(session.core.keepReport(path, "station.txt", error)) << error;
    ASSERT_TRUE(session.runUntilUnitsEnded(1));
    ASSERT_TRUE(session.core.stop("the station was stopped"));

    const std::vector<JUnitSuite> suites = ReadJUnitSuites(path, error);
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
    ASSERT_TRUE(session.core.keepReport(dir.filePath("gone/units.xml").toStdString(),
                                        "station.txt", error))
        << error;
    ASSERT_TRUE(session.runUntilUnitsEnded(2));
    EXPECT_EQ(session.problems.size(), 1u);
    EXPECT_FALSE(session.core.stop("the station was stopped"));
    EXPECT_EQ(session.problems.size(), 2u);
}

TEST(StationCore, AFileThatIsNoReportOfOursIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("notes.xml").toStdString();
    {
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
    session.core.setUnitGate([&]() -> std::string {
        ++asked;
        return open ? "" : "the results spool is nearly full";
    });
    std::vector<std::string> held;
    QObject::connect(&session.core, &StationCore::unitHeld, &session.core,
                     [&](int port, const std::string& why) {
        held.push_back(session.core.portName(port) + ": " + why);
    });
    session.core.start();
    ASSERT_TRUE(RunEventsUntil([&] { return asked >= 2; }, kBoundMs));
    EXPECT_TRUE(session.ended.empty());
    EXPECT_EQ(held, std::vector<std::string>{"simulator: the results spool is nearly full"});
    open = true;
    ASSERT_TRUE(RunEventsUntil([&] { return session.ended.size() == 1; }, kBoundMs));
    EXPECT_EQ(session.ended.front().verdict, UnitVerdict::Pass);
    EXPECT_EQ(held.size(), 1u);
    EXPECT_TRUE(session.core.stop("the station was stopped"));
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// The unit's serial is told by its first step; then an operator check and two commands.
constexpr const char* kSerialScript = ";@capture serial decoded *DSN=\"{*}\"\n99\n"
                                      ";@prompt Does the display show HELLO?\n72\n44\n";

// A station session over a results store in `dir`: its sink and the store read back.
struct StoreSession : Session {
    StoreSession(const QTemporaryDir& dir, const std::vector<OperatorAnswer>& answers,
                 std::uint64_t maxRetests)
        : Session(kSerialScript, answers), path(dir.filePath("line.db").toStdString()) {
        std::string error;
        sink = OpenResultsSink(path, error, {}, &core, "bay");
        EXPECT_NE(sink, nullptr) << error;
        core.setResultsSink(sink.get());
        core.readStore(*parseStoreTarget(path).target, "serial", maxRetests);
        QObject::connect(&core, &StationCore::stepFinished, &core,
                         [this](int, const StepResult& r) { steps.push_back(r.command); });
        QObject::connect(&core, &StationCore::unitFinished, &core,
                         [this](int, const UnitStart&, const UnitEnd& end) { ends.push_back(end); });
        QObject::connect(&core, &StationCore::dayChanged, &core, [this] {
            if (ends.empty()) {
                retestsAtStart = core.day().tally().retests; // as the store counted them
            }
        });
    }
    ~StoreSession() {
        core.stop("the station was stopped");
        std::string report;
        if (sink) {
            sink->close(report);
        }
    }
    std::vector<std::string> verdicts() {
        std::vector<std::string> words;
        ShiftReaderOpening opening = ShiftReader::open(*parseStoreTarget(path).target);
        if (!opening.reader) {
            return {opening.error};
        }
        const Reading<UnitHistory> history =
            opening.reader->history("serial", "KTPP000000012345");
        for (const HistoryRun& run : history.value ? history.value->runs
                                                   : std::vector<HistoryRun>{}) {
            words.push_back(UnitVerdictWord(run.verdict) + std::string(run.step.empty() ? "" : " at a step"));
        }
        return words;
    }

    std::string path;
    std::unique_ptr<ResultsSink> sink;
    std::vector<std::string> steps;
    std::vector<UnitEnd> ends;
    std::uint64_t retestsAtStart = 0;
};

// A unit at the retest limit is refused before anything more is sent to it: one run in the
// store, refused, not blamed on a step; not a failure nor a retest; no retest offered. A
// unit refused again is still refused for its one failure, not for its refusals.
TEST(StationCore, AUnitAtTheRetestLimitIsRefusedBeforeItsNextCommand) {
    QTemporaryDir dir;
    std::string serial;
    {
        StoreSession first(dir, {OperatorAnswer::Fail}, 1);
        ASSERT_TRUE(first.runUntilUnitsEnded(1));
        ASSERT_EQ(first.ends.size(), 1u);
        EXPECT_EQ(first.ends[0].verdict, UnitVerdict::Fail);
        serial = IdentityValue(first.ends[0].identity, "serial").value_or("");
    }
    ASSERT_EQ(serial, "KTPP000000012345") << "the simulated PIN-pad's serial";
    for (const int session : {2, 3}) {
        SCOPED_TRACE(session);
        StoreSession again(dir, {OperatorAnswer::Pass}, 1);
        ASSERT_TRUE(again.runUntilUnitsEnded(1));
        ASSERT_EQ(again.ends.size(), 1u);
        const UnitEnd& end = again.ends[0];
        EXPECT_EQ(end.verdict, UnitVerdict::Refused);
        EXPECT_EQ(end.error, "send to repair: failed 1 time (limit 1)");
        // Only the step that told the serial: nothing after it went out.
        EXPECT_EQ(again.steps, std::vector<std::string>{"99"});
        EXPECT_EQ(end.summary.counts, (StepCounts{1, 0, 0, 0}));
        EXPECT_EQ(UnitStepCounts(end), (StepCounts{1, 0, 0, 3}));
        EXPECT_EQ(again.core.counts().refused, 1u);
        EXPECT_EQ(again.core.counts().fail + again.core.counts().error, 0u);
        EXPECT_FALSE(again.core.finishedUnitPlugged(0));
        EXPECT_FALSE(again.core.retest(0));
        EXPECT_EQ(again.core.day().tally().retests, again.retestsAtStart);
        EXPECT_EQ(again.core.day().tally().finalRefused, 1u);
        EXPECT_TRUE(again.core.stop("the station was stopped"));
        std::string report;
        ASSERT_TRUE(again.sink->close(report)) << report;
        std::vector<std::string> want{"fail at a step"};
        want.insert(want.end(), static_cast<std::size_t>(session - 1), "refused");
        EXPECT_EQ(again.verdicts(), want);
    }
}

// A store that does not answer holds the unit no longer than the bound: it is then tested as
// a first test, said so, and an answer that comes later changes nothing. Meanwhile the held
// unit holds no other port.
TEST(StationCore, AStoreThatDoesNotAnswerHoldsTheUnitOnlyUntilTheBound) {
    QTemporaryDir dir;
    StoreSession session(dir, {OperatorAnswer::Pass, OperatorAnswer::Pass}, 1);
    // Port 0's question is never answered until the test says; port 1's at once.
    std::vector<std::function<void(const Reading<UnitHistory>&)>> unanswered;
    int asked = 0;
    session.core.askHistoryWith([&](const std::string&, const std::string&,
                                    std::function<void(const Reading<UnitHistory>&)> done) {
        if (asked++ == 0) {
            unanswered.push_back(std::move(done));
        } else {
            done(Reading<UnitHistory>{UnitHistory{}, {}});
        }
    });
    std::vector<std::string> unknown;
    QObject::connect(&session.core, &StationCore::retestUnknown, &session.core,
                     [&](int port, const std::string& why) {
        unknown.push_back(std::to_string(port) + ": " + why);
    });
    session.core.setStoreAnswerBound(std::chrono::milliseconds(kBoundMs));
    session.core.start();
    ASSERT_TRUE(RunEventsUntil([&] { return session.ended.size() == 1; }, kBoundMs));
    // The other port finished while the first waits for its answer, one step done.
    ASSERT_EQ(unanswered.size(), 1u);
    const int waiting = session.ended[0].port == 0 ? 1 : 0;
    ASSERT_NE(session.core.run(waiting), nullptr);
    EXPECT_TRUE(session.core.run(waiting)->held());
    EXPECT_EQ(session.core.run(waiting)->summary().counts.run(), 1u);
    EXPECT_TRUE(unknown.empty());
}

TEST(StationCore, AnAnswerPastTheBoundIsATestAsAFirstTestAndSaysSo) {
    QTemporaryDir dir;
    StoreSession session(dir, {OperatorAnswer::Pass}, 1);
    std::vector<std::function<void(const Reading<UnitHistory>&)>> unanswered;
    session.core.askHistoryWith([&](const std::string&, const std::string&,
                                    std::function<void(const Reading<UnitHistory>&)> done) {
        unanswered.push_back(std::move(done));
    });
    std::vector<std::string> unknown;
    QObject::connect(&session.core, &StationCore::retestUnknown, &session.core,
                     [&](int, const std::string& why) { unknown.push_back(why); });
    session.core.setStoreAnswerBound(std::chrono::milliseconds(1));
    ASSERT_TRUE(session.runUntilUnitsEnded(1));
    EXPECT_EQ(session.ended[0].verdict, UnitVerdict::Pass);
    EXPECT_EQ(unknown, std::vector<std::string>{"no answer from the results store within 0.001 s"});
    EXPECT_EQ(session.core.retestText(0), kRetestUnknown);
    EXPECT_EQ(session.core.day().tally().units, 1u) << "counted as a first test";
    // The answer comes at last, and would refuse it: too late, nothing changes.
    ASSERT_EQ(unanswered.size(), 1u);
    UnitHistory failed;
    HistoryRun run;
    run.station = "bay";
    run.started = "2026-01-01T10:00:00.000Z";
    run.verdict = UnitVerdict::Fail;
    failed.runs = {run};
    unanswered[0](Reading<UnitHistory>{failed, {}});
    EXPECT_EQ(session.core.retestText(0), kRetestUnknown);
    EXPECT_EQ(session.core.counts().refused, 0u);
    EXPECT_EQ(session.core.day().tally().units, 1u);
}

} // namespace
} // namespace kestrova
