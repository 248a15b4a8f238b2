// The station window offscreen against simulated PIN-pads: a tile per ticked port with the
// unit's identity, its progress and a large verdict; operator checks answered on the tile;
// the day's counts; the port the main window holds is shown as such and never taken.

#include "window_fixture.h"

#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"
#include "runner/run_listener.h"

#include <QListWidget>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using kestrova::testing::ScriptedPrompts;

StationTile* tileOf(const StationWindow& window, const std::string& port) {
    for (StationTile* tile : window.tiles()) {
        if (tile->port() == port) {
            return tile;
        }
    }
    return nullptr;
}

// The file `name` in `dir` holding `text`; empty when it could not be written.
std::string writeFile(const QTemporaryDir& dir, const char* name, const char* text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        return {};
    }
    return path.toStdString();
}

// COM40 alone, routed to the simulated PIN-pad.
StationEnvironment oneSimulatedPort(ScriptedPrompts& prompts, const std::string& ini = {},
                                    const std::string& dir = {}) {
    PortConfig line;
    line.portMap[40] = "simulator";
    return StationEnvironment{
        prompts, [] { return std::vector<std::string>{"COM40->(physical port)"}; }, {}, line, ini,
        dir};
}

TEST(StationWindowText, CountsAndEntries) {
    UnitCounts counts;
    EXPECT_EQ(TodayCountsText(counts), "Today: 0 passed, 0 failed");
    for (const UnitVerdict verdict :
         {UnitVerdict::Pass, UnitVerdict::Fail, UnitVerdict::Error, UnitVerdict::Pass}) {
        counts.add(verdict);
    }
    EXPECT_EQ(TodayCountsText(counts), "Today: 2 passed, 2 failed, 1 of them an error");
    EXPECT_EQ(PortNumberOfEntry("COM41->(physical port)"), 41);
    EXPECT_EQ(PortNumberOfEntry("COM7"), 7);
    EXPECT_EQ(PortNumberOfEntry("(none)"), std::nullopt);
}

// A finished unit's verdict and why stay on its tile when it is pulled, until the next unit
// starts; the step shown is the one under way.
TEST(StationTile, KeepsTheVerdictUntilTheNextUnitAndSaysWhenAUnitIsPulled) {
    StationTile tile("COM40");
    tile.showWaiting();
    EXPECT_EQ(tile.stepLabel()->text(), "waiting for a unit");
    tile.showUnitStarted(12, 4);
    EXPECT_EQ(tile.stepLabel()->text(), "step 1 of 4");
    tile.showStep(1, 4);
    EXPECT_EQ(tile.stepLabel()->text(), "step 2 of 4");
    tile.showVerdict(UnitVerdict::Fail,
                     {"line 8: 72", "expected <STX>72*, got <STX>74A", "FAIL ... the whole line"});
    EXPECT_EQ(tile.whyLabel()->text(), "line 8: 72\nexpected <STX>72*, got <STX>74A");
    EXPECT_EQ(tile.whyLabel()->toolTip(), "FAIL ... the whole line");
    tile.showWaiting();
    EXPECT_EQ(tile.stepLabel()->text(), "unit removed; waiting for the next unit");
    EXPECT_EQ(tile.verdictLabel()->text(), "FAIL");
    EXPECT_FALSE(tile.whyLabel()->text().isEmpty());
    tile.showUnitStarted(13, 4);
    EXPECT_TRUE(tile.verdictLabel()->text().isEmpty());
    EXPECT_TRUE(tile.whyLabel()->text().isEmpty());
    EXPECT_TRUE(tile.whyLabel()->toolTip().isEmpty());
}

TEST(StationWindow, EachTileShowsItsUnitAndVerdictAndTheHeldPortIsNotTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = writeFile(dir, "station.txt",
                                         ";@capture firmware response <STX>44{*}<ETX>\n44\n"
                                         ";@prompt Does the display show HELLO?\n72\n");
    ASSERT_FALSE(script.empty());
    const std::string ini = dir.filePath("station.INI").toStdString();
    ScriptedPrompts prompts;
    PortConfig line;
    for (const int number : {40, 41, 42, 43}) {
        line.portMap[number] = "simulator";
    }
    const StationEnvironment environment{
        prompts,
        [] {
            return std::vector<std::string>{"COM40->(physical port)", "COM41->(physical port)",
                                            "COM42->(physical port)", "COM43->(physical port)"};
        },
        []() -> std::optional<int> { return 42; },
        line,
        ini,
        dir.path().toStdString()};
    auto window = std::make_unique<StationWindow>(environment);
    window->setScriptPath(script);
    const std::string store = dir.filePath("station.db").toStdString();
    window->setResultsTarget(store);
    EXPECT_FALSE(window->tickPort(42)) << "the main window's port cannot be ticked";
    EXPECT_TRUE(window->portList()->item(2)->text().endsWith("(held by the main window)"));
    for (const int number : {40, 41, 43}) {
        ASSERT_TRUE(window->tickPort(number));
    }
    ASSERT_TRUE(window->start());
    ASSERT_EQ(window->tiles().size(), 4u);
    StationTile* held = tileOf(*window, "COM42");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->stepLabel()->text(), "held by the main window: not used");
    EXPECT_FALSE(held->isEnabled());

    const std::vector<std::string> active{"COM40", "COM41", "COM43"};
    for (const std::string& port : active) {
        StationTile* tile = tileOf(*window, port);
        ASSERT_NE(tile, nullptr) << port;
        ASSERT_TRUE(QTest::qWaitFor([tile] { return !tile->questionLabel()->isHidden(); }, 10000))
            << port;
        EXPECT_EQ(tile->questionLabel()->text(), "Does the display show HELLO?");
        EXPECT_EQ(tile->identityLabel()->text(), "firmware=KT-PP 01.02.03");
        // The question is the step under way.
        EXPECT_EQ(tile->stepLabel()->text(), "step 2 of 3");
        EXPECT_TRUE(tile->verdictLabel()->text().isEmpty());
    }
    QTest::mouseClick(tileOf(*window, "COM40")->passButton(), Qt::LeftButton);
    QTest::mouseClick(tileOf(*window, "COM41")->failButton(), Qt::LeftButton);
    const struct {
        const char* port;
        const char* verdict;
        UnitVerdict colour;
        const char* step;
        const char* why; // what the tile says under the verdict, in part
    } done[] = {
        {"COM40", "PASS", UnitVerdict::Pass, "step 3 of 3", ""},
        {"COM41", "FAIL", UnitVerdict::Fail, "step 3 of 3", "line 3: "},
    };
    for (const auto& want : done) {
        StationTile* tile = tileOf(*window, want.port);
        ASSERT_TRUE(
            QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000))
            << want.port;
        EXPECT_EQ(tile->verdictLabel()->text(), want.verdict);
        EXPECT_TRUE(tile->verdictLabel()->styleSheet().contains(
            QString::fromStdString(VerdictColour(want.colour))));
        EXPECT_EQ(tile->stepLabel()->text(), want.step);
        const std::string why = tile->whyLabel()->text().toStdString();
        EXPECT_EQ(why.empty(), std::string(want.why).empty()) << why;
        EXPECT_EQ(why.rfind(want.why, 0), 0u) << why;
        EXPECT_TRUE(tile->questionLabel()->isHidden());
    }
    EXPECT_EQ(window->countsLabel()->text(), "Today: 1 passed, 1 failed");

    // Stopping while the operator is still asked ends that unit as an error.
    window->stop();
    StationTile* cut = tileOf(*window, "COM43");
    EXPECT_EQ(cut->verdictLabel()->text(), "ERROR");
    EXPECT_TRUE(cut->whyLabel()->text().contains("the station was stopped"))
        << cut->whyLabel()->text().toStdString();
    EXPECT_TRUE(cut->questionLabel()->isHidden());
    EXPECT_EQ(window->countsLabel()->text(), "Today: 1 passed, 2 failed, 1 of them an error");
    EXPECT_TRUE(prompts.messages.empty());
    // Every unit went into the results store: a start, its steps, its identity and its end,
    // and for the unit cut short the step it did not get to.
    EXPECT_EQ(window->storeLabel()->text().toStdString(),
              "results store " + store + ": 18 rows stored");

    // The choices come back in the next station window.
    window.reset();
    StationWindow again(environment);
    for (int k = 0; k < again.portList()->count(); ++k) {
        const bool ticked = again.portList()->item(k)->checkState() == Qt::Checked;
        EXPECT_EQ(ticked, k != 2) << k;
    }
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.tiles().size(), 4u);
}

TEST(StationWindow, AScriptWithErrorsOrNoPortTickedDoesNotStart) {
    QTemporaryDir dir;
    const std::string script =
        writeFile(dir, "bad.txt", ";@capture firmware response no braces\n44\n");
    ASSERT_FALSE(script.empty());
    ScriptedPrompts prompts;
    StationWindow window(oneSimulatedPort(prompts));
    window.setScriptPath(script);
    window.tickPort(40);
    EXPECT_FALSE(window.start());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("bad.txt:1: the pattern needs one {...}"),
              std::string::npos)
        << prompts.messages[0].text;
    EXPECT_TRUE(window.tiles().empty());

    window.setScriptPath(dir.filePath("none.txt").toStdString());
    window.tickPort(40, false);
    EXPECT_FALSE(window.start());
    EXPECT_FALSE(window.running());

    // A results store that cannot be written is refused before anything is sent.
    {
        QFile file(dir.filePath("good.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("44\n");
    }
    window.setScriptPath(dir.filePath("good.txt").toStdString());
    window.tickPort(40);
    window.setResultsTarget(dir.filePath("no/such/folder/results.db").toStdString());
    prompts.messages.clear();
    EXPECT_FALSE(window.start());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("The station cannot start: results store "),
              std::string::npos)
        << prompts.messages[0].text;
    EXPECT_TRUE(window.tiles().empty());
}

// A line's shift over restarts: the day's units come from the results store when the station
// starts, a unit the store has seen is told as a retest, and at the line's limit it is sent
// to repair instead of being tested again.
TEST(StationWindow, TheDaysUnitsAndRetestsComeFromTheStoreAndTheLimitSendsToRepair) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = writeFile(dir, "unit.txt",
                                         ";@capture serial decoded *DSN=\"{*}\"\n99\n"
                                         ";@prompt Does the display show HELLO?\n72\n");
    ASSERT_FALSE(script.empty());
    const std::string ini = writeFile(dir, "station.INI", "[Station]\nMaxRetests=2\n");
    ASSERT_FALSE(ini.empty());
    ScriptedPrompts prompts;
    const StationEnvironment environment = oneSimulatedPort(prompts, ini, dir.path().toStdString());
    const std::string store = dir.filePath("line.db").toStdString();

    // Each session is a station started anew on the same store; its unit fails at the
    // operator's check, or is refused before that.
    const struct {
        const char* dayAtStart;
        const char* standing; // the tile's retest line, in part
        const char* verdict;
        const char* dayAtEnd;
    } sessions[] = {
        {"Today here: 0 units, first pass 0 (0 %), passed 0 (0 %), 0 retests", "", "FAIL",
         "Today here: 1 units, first pass 0 (0 %), passed 0 (0 %), 0 retests"},
        {"Today here: 1 units, first pass 0 (0 %), passed 0 (0 %), 0 retests", "retest 1 (failed ",
         "FAIL", "Today here: 1 units, first pass 0 (0 %), passed 0 (0 %), 1 retest"},
        {"Today here: 1 units, first pass 0 (0 %), passed 0 (0 %), 1 retest", "retest 2 (failed ",
         "ERROR", "Today here: 1 units, first pass 0 (0 %), passed 0 (0 %), 2 retests"},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.verdict + std::string(" after ") + session.dayAtStart);
        StationWindow window(environment);
        window.setScriptPath(script);
        window.setResultsTarget(store);
        ASSERT_TRUE(window.tickPort(40));
        ASSERT_TRUE(window.start());
        EXPECT_EQ(window.dayLabel()->text().toStdString(), session.dayAtStart);
        StationTile* tile = tileOf(window, "COM40");
        ASSERT_NE(tile, nullptr);
        if (std::string(session.verdict) == "FAIL") {
            ASSERT_TRUE(
                QTest::qWaitFor([tile] { return !tile->questionLabel()->isHidden(); }, 10000));
            EXPECT_EQ(tile->standingLabel()->text().toStdString().rfind(session.standing, 0), 0u)
                << tile->standingLabel()->text().toStdString();
            QTest::mouseClick(tile->failButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000));
        EXPECT_EQ(tile->verdictLabel()->text().toStdString(), session.verdict);
        EXPECT_EQ(tile->standingLabel()->text().toStdString().rfind(session.standing, 0), 0u)
            << tile->standingLabel()->text().toStdString();
        EXPECT_EQ(window.dayLabel()->text().toStdString(), session.dayAtEnd);
        if (std::string(session.verdict) == "ERROR") {
            EXPECT_NE(tile->whyLabel()->text().toStdString().find(
                          "send to repair: failed 2 times (limit 2)"),
                      std::string::npos)
                << tile->whyLabel()->text().toStdString();
        }
        window.stop();
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// A finished unit still on its port is tested again only when asked: by its tile's Retest, and
// not by a Start after a Stop.
TEST(StationWindow, AFinishedUnitIsTestedAgainOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = writeFile(dir, "unit.txt", "44\n");
    ASSERT_FALSE(script.empty());
    ScriptedPrompts prompts;
    StationWindow window(oneSimulatedPort(prompts));
    window.setScriptPath(script);
    ASSERT_TRUE(window.tickPort(40));
    const auto passed = [&window] {
        StationTile* tile = tileOf(window, "COM40");
        return tile != nullptr && tile->verdictLabel()->text() == "PASS";
    };
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(QTest::qWaitFor(passed, 10000));
    StationTile* tile = tileOf(window, "COM40");
    EXPECT_FALSE(tile->retestButton()->isHidden());
    EXPECT_EQ(window.countsLabel()->text(), "Today: 1 passed, 0 failed");

    QTest::mouseClick(tile->retestButton(), Qt::LeftButton);
    EXPECT_TRUE(tile->retestButton()->isHidden()) << "the unit is under test again";
    ASSERT_TRUE(QTest::qWaitFor(passed, 10000));
    EXPECT_EQ(window.countsLabel()->text(), "Today: 2 passed, 0 failed");

    window.stop();
    ASSERT_TRUE(window.start());
    tile = tileOf(window, "COM40");
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [tile] {
            return tile->stepLabel()->text() == "tested before Stop; Retest to test it again";
        },
        10000));
    EXPECT_TRUE(tile->verdictLabel()->text().isEmpty());
    EXPECT_EQ(window.countsLabel()->text(), "Today: 2 passed, 0 failed");
    QTest::mouseClick(tile->retestButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(passed, 10000));
    EXPECT_EQ(window.countsLabel()->text(), "Today: 3 passed, 0 failed");
    window.stop();
}

} // namespace
} // namespace kestrova
