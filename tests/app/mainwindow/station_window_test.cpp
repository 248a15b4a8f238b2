// The station window offscreen against simulated PIN-pads: a tile per ticked port with the
// unit's identity, its progress and a large verdict; operator checks answered on the tile;
// the day's counts; the port the main window holds is shown as such and never taken.

#include "station_fixture.h"
#include "window_fixture.h"

#include "app/mainwindow/station_questions.h"
#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"
#include "pty_device.h"
#include "runner/run_listener.h"
#include "state/profile_file.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace kestrova {
namespace {

using kestrova::testing::ScriptedPrompts;
using kestrova::testing::TileOf;
using kestrova::testing::WriteTestFile;

// A station of one port, COM40, on the simulator; nothing kept.
StationEnvironment onePortOnTheSimulator(Prompts& prompts) {
    PortConfig portConfig;
    portConfig.portMap[40] = "simulator";
    return StationEnvironment{prompts,
                              [] { return std::vector<std::string>{"COM40->(physical port)"}; },
                              {},
                              portConfig,
                              {},
                              {}};
}

TEST(StationWindowText, Entries) {
    EXPECT_EQ(PortNumberOfEntry("COM41->(physical port)"), 41);
    EXPECT_EQ(PortNumberOfEntry("COM7"), 7);
    EXPECT_EQ(PortNumberOfEntry("(none)"), std::nullopt);
}

TEST(StationWindow, EachTileShowsItsUnitAndVerdictAndTheHeldPortIsNotTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "station.txt",
                                         ";@capture firmware response <STX>44{*}<ETX>\n44\n"
                                         ";@prompt Does the display show HELLO?\n72\n");
    const std::string ini = dir.filePath("station.INI").toStdString();
    ScriptedPrompts prompts;
    PortConfig portConfig;
    for (const int number : {40, 41, 42, 43}) {
        portConfig.portMap[number] = "simulator";
    }
    const StationEnvironment environment{
        prompts,
        [] {
            return std::vector<std::string>{"COM40->(physical port)", "COM41->(physical port)",
                                            "COM42->(physical port)", "COM43->(physical port)"};
        },
        []() -> std::optional<int> { return 42; },
        portConfig,
        ini,
        dir.path().toStdString()};
    auto window = std::make_unique<StationWindow>(environment);
    window->setScriptPath(script);
    const std::string store = dir.filePath("station.db").toStdString();
    window->setResultsTarget(store);
    window->setOperatorName("Ana Lima");
    EXPECT_FALSE(window->tickPort(42)) << "the main window's port cannot be ticked";
    EXPECT_TRUE(window->portList()->item(2)->text().endsWith("(held by the main window)"));
    for (const int number : {40, 41, 43}) {
        ASSERT_TRUE(window->tickPort(number));
    }
    ASSERT_TRUE(window->start());
    // The held port was not ticked: it takes no tile.
    ASSERT_EQ(window->tiles().size(), 3u);
    EXPECT_EQ(TileOf(*window, "COM42"), nullptr);

    const std::vector<std::string> active{"COM40", "COM41", "COM43"};
    for (const std::string& port : active) {
        StationTile* tile = TileOf(*window, port);
        ASSERT_NE(tile, nullptr) << port;
        ASSERT_TRUE(QTest::qWaitFor(
            [tile] { return tile->stepLabel()->text() == "step 2 of 3"; }, 10000))
            << port; // the check under way
        EXPECT_EQ(tile->identityLabel()->text(), "firmware=KT-PP 01.02.03");
        EXPECT_TRUE(tile->verdictLabel()->text().isEmpty());
    }
    // One question open at a time: answered in the order asked, the first passed, the next
    // failed, the last left asking.
    std::vector<StationTile*> answered;
    for (const bool pass : {true, false}) {
        StationTile* open = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (open = window->questions().openTile()) != nullptr; }, 10000));
        EXPECT_FALSE(open->questionLabel()->isHidden());
        EXPECT_EQ(open->questionLabel()->text(), "Does the display show HELLO?");
        for (StationTile* other : window->tiles()) {
            EXPECT_EQ(other->questionLabel()->isHidden(), other != open) << other->port();
        }
        QTest::mouseClick(pass ? open->passButton() : open->failButton(), Qt::LeftButton);
        answered.push_back(open);
    }
    const struct {
        StationTile* tile;
        const char* verdict;
        UnitVerdict colour;
        const char* step;
    } done[] = {
        {answered[0], "PASS", UnitVerdict::Pass, "step 3 of 3"},
        {answered[1], "FAIL", UnitVerdict::Fail, "step 3 of 3"},
    };
    for (const auto& want : done) {
        StationTile* tile = want.tile;
        ASSERT_TRUE(
            QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000))
            << tile->port();
        EXPECT_EQ(tile->verdictLabel()->text(), want.verdict);
        EXPECT_TRUE(tile->verdictLabel()->styleSheet().contains(
            QString::fromStdString(VerdictColour(want.colour))));
        EXPECT_EQ(tile->stepLabel()->text(), want.step);
        EXPECT_TRUE(tile->questionLabel()->isHidden());
        // Why, under the verdict: nothing for a pass.
        EXPECT_EQ(tile->reasonLabel()->text().isEmpty(), want.colour == UnitVerdict::Pass);
    }
    EXPECT_TRUE(
        answered[1]
            ->reasonLabel()
            ->toolTip()
            .contains("prompt: Does the display show HELLO?  -- the operator answered fail"))
        << answered[1]->reasonLabel()->toolTip().toStdString();
    // Units, not runs: these told no serial, so each run is counted apart.
    EXPECT_EQ(window->dayLabel()->text().toStdString(),
              "Today here: 0 units, first pass 0 (0 %), passed 0 (0 %), failed 0, error 0, 0 retests; "
              "2 runs named no unit");

    // Stopping while the operator is still asked ends that unit as an error.
    StationTile* cut = nullptr;
    for (StationTile* tile : window->tiles()) {
        if (tile != answered[0] && tile != answered[1]) {
            cut = tile;
        }
    }
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([cut] { return !cut->questionLabel()->isHidden(); }, 10000));
    window->stop();
    EXPECT_EQ(cut->verdictLabel()->text(), "ERROR");
    EXPECT_TRUE(cut->questionLabel()->isHidden());
    EXPECT_EQ(window->dayLabel()->text().toStdString(),
              "Today here: 0 units, first pass 0 (0 %), passed 0 (0 %), failed 0, error 0, 0 retests; "
              "3 runs named no unit");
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
    again.setOperatorName("Ana Lima");
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.tiles().size(), 3u);
}

// A scanner types the label and Enter into the tile: a label that does not match is asked
// for again, one the unit contradicts fails it and says why.
TEST(StationWindow, ALabelScannedIntoTheTileIsTheUnitsAndMustAgreeWithIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "label.txt",
                                         ";@ask serial \"Scan the label\" KTPP*\n"
                                         ";@capture serial decoded *DSN=\"{*}\"\n99\n");
    ScriptedPrompts prompts;
    PortConfig portConfig;
    portConfig.portMap[40] = "simulator";
    portConfig.portMap[41] = "simulator";
    StationWindow window(StationEnvironment{
        prompts,
        [] {
            return std::vector<std::string>{"COM40->(physical port)", "COM41->(physical port)"};
        },
        {},
        portConfig,
        dir.filePath("station.INI").toStdString(),
        dir.path().toStdString()});
    window.setScriptPath(script);
    // Named by the host until the settings file names the station.
    EXPECT_EQ(window.stationName(), QSysInfo::machineHostName().toStdString());
    {
        QFile ini(dir.filePath("station.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Station]\r\nName=Bay 7\r\n");
    }
    EXPECT_EQ(window.stationName(), "Bay 7");
    ASSERT_TRUE(window.tickPort(40));
    ASSERT_TRUE(window.tickPort(41));
    window.setOperatorName("Ana Lima");
    ASSERT_TRUE(window.start());
    const auto scan = [](StationTile* tile, const QString& label) {
        EXPECT_TRUE(QTest::qWaitFor([tile] { return !tile->valueEdit()->isHidden(); }, 10000));
        EXPECT_TRUE(tile->passButton()->isHidden());
        QTest::keyClicks(tile->valueEdit(), label);
        QTest::keyClick(tile->valueEdit(), Qt::Key_Return);
    };
    // The first to ask is scanned first: one question is open at a time.
    StationTile* good = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&window, &good] { return (good = window.questions().openTile()) != nullptr; }, 10000));
    StationTile* bad = good == TileOf(window, "COM40") ? TileOf(window, "COM41")
                                                       : TileOf(window, "COM40");
    ASSERT_TRUE(good != nullptr && bad != nullptr);
    ASSERT_TRUE(QTest::qWaitFor([good] { return !good->valueEdit()->isHidden(); }, 10000));
    EXPECT_EQ(good->questionLabel()->text(), "Scan the label");
    scan(good, "no label");
    EXPECT_EQ(good->questionLabel()->text(),
              "Scan the label (\"no label\" does not match KTPP*: again)");
    scan(good, "KTPP000000012345");
    scan(bad, "KTPP000000099999");
    for (StationTile* tile : {good, bad}) {
        ASSERT_TRUE(
            QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000));
        EXPECT_EQ(tile->identityLabel()->text(), "serial=KTPP000000012345");
        EXPECT_TRUE(tile->valueEdit()->isHidden());
    }
    EXPECT_EQ(good->verdictLabel()->text(), "PASS");
    EXPECT_EQ(bad->verdictLabel()->text(), "FAIL");
    EXPECT_TRUE(bad->reasonLabel()->toolTip().contains(
        "label says KTPP000000099999, unit says KTPP000000012345"))
        << bad->reasonLabel()->toolTip().toStdString();
    EXPECT_EQ(bad->mismatchLabel()->text(),
              "label says KTPP000000099999\nunit says KTPP000000012345");
    window.stop();
}

// Fixtures set up ahead: a ticked port with nothing plugged stays ticked and saved, its tile
// says so, and its unit is tested when it is plugged; the list follows the ports as they come
// and go by itself and on Rescan; a port that is no serial device says so on its tile.
TEST(StationWindow, FixturesSetUpAheadStayTickedAndAreTestedOncePlugged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The simulator answers, so it fails; a fixture that says nothing passes.
    const std::string script = WriteTestFile(dir, "quiet.txt", ";@timeout 300\n;@expect silence\n44\n");
    const std::string ini = WriteTestFile(dir, "station.INI", "[Station]\r\nPorts=COM40,COM44\r\n");
    const std::string bay = dir.filePath("bay4").toStdString();
    auto present = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"COM40->(physical port)", "COM45->(physical port)"});
    auto held = std::make_shared<std::optional<int>>();
    ScriptedPrompts prompts;
    PortConfig portConfig;
    portConfig.portMap[40] = "simulator";
    portConfig.portMap[44] = bay;
    portConfig.portMap[45] = WriteTestFile(dir, "notes.txt", "not a port");
    StationWindow window(StationEnvironment{prompts, [present] { return *present; },
                                            [held] { return *held; }, portConfig, ini,
                                            dir.path().toStdString()});
    const auto entryText = [&window](int row) {
        return row < window.portList()->count() ? window.portList()->item(row)->text() : QString();
    };
    ASSERT_EQ(window.portList()->count(), 3);
    EXPECT_EQ(entryText(2), "COM44  (no device)");
    EXPECT_EQ(window.portList()->item(2)->checkState(), Qt::Checked);

    // The main window takes a port and lets it go: the list says so after a Rescan.
    *held = 40;
    QTest::mouseClick(window.rescanButton(), Qt::LeftButton);
    EXPECT_EQ(entryText(0), "COM40->(physical port)  (held by the main window)");
    held->reset();
    QTest::mouseClick(window.rescanButton(), Qt::LeftButton);
    EXPECT_EQ(entryText(0), "COM40->(physical port)");
    EXPECT_EQ(window.portList()->item(0)->checkState(), Qt::Unchecked) << "held: let go";

    ASSERT_TRUE(window.tickPort(40));
    ASSERT_TRUE(window.tickPort(45));
    window.setScriptPath(script);
    window.setOperatorName("Ana Lima");
    window.show();
    ASSERT_TRUE(window.start());
    ASSERT_EQ(window.tiles().size(), 3u);
    StationTile* fixture = TileOf(window, "COM44");
    StationTile* notes = TileOf(window, "COM45");
    ASSERT_TRUE(fixture != nullptr && notes != nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([fixture] { return fixture->stepLabel()->text() == "no device"; }, 10000))
        << fixture->stepLabel()->text().toStdString();
    EXPECT_EQ(notes->stepLabel()->text().toStdString(),
              "not a serial device: " + portConfig.portMap[45] + " is a file");
    EXPECT_FALSE(notes->isEnabled());
    // Saved with the ports that are not plugged.
    EXPECT_EQ(ProfileFile(std::filesystem::u8path(ini)).read().get("Station", "Ports"),
              "COM40,COM45,COM44");

    // Plugged: the list finds it by itself and its unit is tested.
    kestrova::testing::PtyDevice device;
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(device.slavePath()), QString::fromStdString(bay)));
    present->push_back("COM44->(physical port)");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return entryText(2) == "COM44->(physical port)"; }, kRefreshMs * 10));
    ASSERT_TRUE(
        QTest::qWaitFor([fixture] { return !fixture->verdictLabel()->text().isEmpty(); }, 20000));
    EXPECT_EQ(fixture->verdictLabel()->text(), "PASS");
    StationTile* simulated = TileOf(window, "COM40");
    ASSERT_TRUE(QTest::qWaitFor(
        [simulated] { return !simulated->verdictLabel()->text().isEmpty(); }, 20000));
    EXPECT_EQ(simulated->verdictLabel()->text(), "FAIL");
    EXPECT_EQ(simulated->reasonLabel()->text(), "44: expected silence, got ACK");

    // Pulled: the tile says so and keeps the verdict until the next unit.
    device.hangUp();
    QFile::remove(QString::fromStdString(bay));
    present->pop_back();
    EXPECT_TRUE(QTest::qWaitFor(
        [fixture] { return fixture->stepLabel()->text() == "unit pulled: no device"; },
        kRefreshMs * 10))
        << fixture->stepLabel()->text().toStdString();
    EXPECT_EQ(fixture->verdictLabel()->text(), "PASS");
    window.stop();
    EXPECT_EQ(ProfileFile(std::filesystem::u8path(ini)).read().get("Station", "Ports"),
              "COM40,COM45,COM44");
}

// A fixture whose link was left behind by a device that died, its pseudo-terminal number since
// taken by another program: the station window never opens it, and the other program's
// terminal gets no byte, however long the station waits there.
TEST(StationWindow, ALinkLeftBehindIsNeverOpenedAndTheOtherProgramGetsNoByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bay = dir.filePath("bay4").toStdString();
    std::vector<std::unique_ptr<kestrova::testing::PtyDevice>> taken;
    kestrova::testing::PtyDevice* stranger = nullptr;
    {
        auto device = std::make_unique<kestrova::testing::PtyDevice>();
        ASSERT_TRUE(device->ok());
        ASSERT_EQ(::symlink(device->slavePath().c_str(), bay.c_str()), 0);
        ASSERT_TRUE(kestrova::testing::WaitForFileClockPast(bay));
        const std::string number = device->slavePath();
        device->hangUp();
        device.reset();
        stranger = kestrova::testing::TakeTerminalNumber(number, taken);
    }
    if (stranger == nullptr) {
        GTEST_SKIP() << "another process took the freed terminal first";
    }
    // What the other program's terminal carries would pass for a PIN-pad's answer.
    stranger->offer(std::string("\x02") + "44KT-PP 09.09.09" + "\x03" + "\x33");
    ScriptedPrompts prompts;
    PortConfig portConfig;
    portConfig.portMap[44] = bay;
    StationWindow window(StationEnvironment{
        prompts, [] { return std::vector<std::string>{"COM44->(physical port)"}; }, {}, portConfig,
        {}, dir.path().toStdString()});
    ASSERT_TRUE(window.tickPort(44));
    window.setScriptPath(WriteTestFile(dir, "unit.txt", "44\n"));
    window.setOperatorName("Ana Lima");
    ASSERT_TRUE(window.start());
    StationTile* fixture = TileOf(window, "COM44");
    ASSERT_TRUE(fixture != nullptr);
    // Several of the port's looks for its device go by; nothing reaches the other terminal.
    QTest::qWait(1500);
    EXPECT_EQ(stranger->receive(1, 200), "") << "the station wrote into another's terminal";
    EXPECT_TRUE(fixture->verdictLabel()->text().isEmpty())
        << fixture->verdictLabel()->text().toStdString();
    window.stop();
}

// A unit that finished and is still plugged is tested again only when asked: by Retest, and
// not by Stop and Start.
TEST(StationWindow, AFinishedUnitStillPluggedIsTestedAgainOnlyByRetest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "one.txt", "44\n");
    ScriptedPrompts prompts;
    StationWindow window(onePortOnTheSimulator(prompts));
    window.setScriptPath(script);
    window.setOperatorName("Ana Lima");
    ASSERT_TRUE(window.tickPort(40));
    // Without a store the window's own sessions make the day, over Stop and Start.
    const auto day = [](int runs) {
        return "Today here: 0 units, first pass 0 (0 %), passed 0 (0 %), failed 0, error 0, 0 retests; " +
               std::to_string(runs) + " runs named no unit";
    };
    const auto tested = [&window](const char* unit) {
        StationTile* tile = window.tiles().empty() ? nullptr : window.tiles().front();
        EXPECT_TRUE(tile != nullptr && QTest::qWaitFor(
                                           [tile, unit] {
                                               return tile->identityLabel()->text() == unit &&
                                                      tile->verdictLabel()->text() == "PASS";
                                           },
                                           10000))
            << unit;
        return tile;
    };
    ASSERT_TRUE(window.start());
    StationTile* tile = tested("unit 1");
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->retestButton()->isHidden());
    QTest::mouseClick(tile->retestButton(), Qt::LeftButton);
    tested("unit 2");
    EXPECT_EQ(window.dayLabel()->text().toStdString(), day(2));

    window.stop();
    ASSERT_TRUE(window.start());
    tile = window.tiles().front();
    ASSERT_TRUE(QTest::qWaitFor([tile] { return !tile->retestButton()->isHidden(); }, 10000));
    EXPECT_EQ(tile->stepLabel()->text(), "tested before Stop: unplug for the next unit or Retest");
    // Its verdict stays in sight over Stop and Start.
    EXPECT_EQ(tile->verdictLabel()->text(), "PASS");
    EXPECT_EQ(tile->identityLabel()->text(), "unit 2");
    EXPECT_EQ(window.dayLabel()->text().toStdString(), day(2));
    QTest::mouseClick(tile->retestButton(), Qt::LeftButton);
    tested("unit 3");
    EXPECT_EQ(window.dayLabel()->text().toStdString(), day(3));
    window.stop();
}

TEST(StationWindow, AScriptWithErrorsOrNoPortTickedDoesNotStart) {
    QTemporaryDir dir;
    const std::string script =
        WriteTestFile(dir, "bad.txt", ";@capture firmware response no braces\n44\n");
    ScriptedPrompts prompts;
    StationWindow window(onePortOnTheSimulator(prompts));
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
    // Nobody said who is testing: Start asks.
    prompts.messages.clear();
    EXPECT_FALSE(window.start());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Type the operator's name to start the station.");
    window.setOperatorName("  ");
    EXPECT_FALSE(window.start());
    window.setOperatorName("Ana Lima");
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
// starts, a unit the store has seen is told as a retest, and at the line's limit it is refused
// before anything more is sent to it: its own verdict and colour, no Retest, neither a failure
// nor a retest of the day.
TEST(StationWindow, TheDaysUnitsAndRetestsComeFromTheStoreAndTheLimitSendsToRepair) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "unit.txt",
                                         ";@capture serial decoded *DSN=\"{*}\"\n99\n"
                                         ";@prompt Does the display show HELLO?\n72\n");
    const std::string ini = WriteTestFile(dir, "station.INI", "[Station]\nMaxRetests=2\n");
    ScriptedPrompts prompts;
    PortConfig portConfig;
    portConfig.portMap[40] = "simulator";
    const StationEnvironment environment{
        prompts, [] { return std::vector<std::string>{"COM40->(physical port)"}; },
        {},      portConfig,
        ini,     dir.path().toStdString()};
    const std::string store = dir.filePath("line.db").toStdString();

    // Each session is a station started anew on the same store; its unit fails at the
    // operator's check, or is refused before that.
    const struct {
        const char* dayAtStart;
        const char* standing; // the tile's retest portConfig, in part
        const char* verdict;
        const char* dayAtEnd;
    } sessions[] = {
        {"Today here: 0 units, first pass 0 (0 %), passed 0 (0 %), failed 0, error 0, 0 retests", "", "FAIL",
         "Today here: 1 unit, first pass 0 (0 %), passed 0 (0 %), failed 1, error 0, 0 retests"},
        {"Today here: 1 unit, first pass 0 (0 %), passed 0 (0 %), failed 1, error 0, 0 retests",
         "retest 1 (failed ", "FAIL",
         "Today here: 1 unit, first pass 0 (0 %), passed 0 (0 %), failed 1, error 0, 1 retest"},
        {"Today here: 1 unit, first pass 0 (0 %), passed 0 (0 %), failed 1, error 0, 1 retest",
         "retest 2 (failed ", "REFUSED",
         "Today here: 1 unit, first pass 0 (0 %), passed 0 (0 %), failed 0, error 0, refused 1, "
         "1 retest"},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.verdict + std::string(" after ") + session.dayAtStart);
        StationWindow window(environment);
        window.setScriptPath(script);
        window.setResultsTarget(store);
        window.setOperatorName("Ana Lima");
        ASSERT_TRUE(window.tickPort(40));
        ASSERT_TRUE(window.start());
        // Read off the window's thread: the window is free meanwhile.
        const QString dayAtStart = QString::fromLatin1(session.dayAtStart);
        EXPECT_TRUE(QTest::qWaitFor(
            [&window, dayAtStart] { return window.dayLabel()->text() == dayAtStart; }, 10000))
            << window.dayLabel()->text().toStdString();
        StationTile* tile = TileOf(window, "COM40");
        ASSERT_NE(tile, nullptr);
        if (std::string(session.verdict) == "FAIL") {
            ASSERT_TRUE(
                QTest::qWaitFor([tile] { return !tile->questionLabel()->isHidden(); }, 10000));
            // The unit waits for the store's answer before its next step.
            const QString standing = QString::fromLatin1(session.standing);
            EXPECT_TRUE(QTest::qWaitFor(
                [tile, standing] {
                    return standing.isEmpty() || tile->standingLabel()->text().startsWith(standing);
                },
                10000))
                << tile->standingLabel()->text().toStdString();
            QTest::mouseClick(tile->failButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000));
        EXPECT_EQ(tile->verdictLabel()->text().toStdString(), session.verdict);
        EXPECT_EQ(tile->standingLabel()->text().toStdString().rfind(session.standing, 0), 0u)
            << tile->standingLabel()->text().toStdString();
        const QString dayAtEnd = QString::fromLatin1(session.dayAtEnd);
        EXPECT_TRUE(QTest::qWaitFor(
            [&window, dayAtEnd] { return window.dayLabel()->text() == dayAtEnd; }, 10000))
            << window.dayLabel()->text().toStdString();
        if (std::string(session.verdict) == "REFUSED") {
            EXPECT_EQ(tile->reasonLabel()->toolTip().toStdString(),
                      "send to repair: failed 2 times (limit 2)");
            EXPECT_TRUE(tile->verdictLabel()->styleSheet().contains(
                QString::fromLatin1(UnitVerdictColour(UnitVerdict::Refused))));
            EXPECT_TRUE(tile->retestButton()->isHidden());
            EXPECT_TRUE(tile->questionLabel()->isHidden()) << "never asked";
        }
        window.stop();
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// A unit finished while the database takes no rows says so on its tile until its rows are
// in: the operator sees which units are not on record yet.
TEST(StationWindow, AUnitWhoseRowsWaitInTheSpoolSaysSoUntilTheyAreStored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("KESTROVA_RESULTS_SPOOL", dir.filePath("spool").toUtf8());
    const std::string script =
        WriteTestFile(dir, "unit.txt", ";@prompt Does the display show HELLO?\n44\n");
    const QString store = dir.filePath("locked.db");
    ScriptedPrompts prompts;
    StationWindow window(onePortOnTheSimulator(prompts));
    window.setScriptPath(script);
    window.setResultsTarget(store.toStdString());
    window.setOperatorName("Ana Lima");
    ASSERT_TRUE(window.tickPort(40));
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "spool test holder");
        holder.setDatabaseName(store);
        holder.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
        ASSERT_TRUE(holder.open());
        QSqlQuery lock(holder);
        ASSERT_TRUE(window.start());
        // Locked before the unit starts: its rows meet the lock and go to the spool.
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
        StationTile* tile = TileOf(window, "COM40");
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([tile] { return !tile->questionLabel()->isHidden(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&window] { return window.storeLabel()->text().contains("spool"); }, 20000))
            << window.storeLabel()->text().toStdString();
        QTest::mouseClick(tile->passButton(), Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([tile] { return tile->verdictLabel()->text() == "PASS"; }, 10000));
        EXPECT_EQ(tile->storedLabel()->text(), "not stored yet: waiting in the results spool");
        ASSERT_TRUE(lock.exec("ROLLBACK"));
        EXPECT_TRUE(
            QTest::qWaitFor([tile] { return tile->storedLabel()->text().isEmpty(); }, 30000))
            << window.storeLabel()->text().toStdString();
        window.stop();
        lock.finish();
        holder.close();
    }
    QSqlDatabase::removeDatabase("spool test holder");
    qunsetenv("KESTROVA_RESULTS_SPOOL");
}

} // namespace
} // namespace kestrova
