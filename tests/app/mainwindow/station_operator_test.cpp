// The station window as an operator meets it: reasons in the script's words first and fitted
// to the tile, one question open at a time with keys scanned early kept for it (and with
// fixture-first scanning a label only for the fixture scanned), every port the settings know
// listed before its device exists, every fixture in sight at a line PC's sizes, verdicts kept
// over Stop and Start, and closing asked about while a unit is under test.

#include "station_fixture.h"
#include "window_fixture.h"

#include "app/mainwindow/station_questions.h"
#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"

#include <QLayout>
#include <QListWidget>
#include <QTemporaryDir>

#include <memory>

namespace kestrova {
namespace {

using kestrova::testing::ScriptedPrompts;
using kestrova::testing::TileOf;
using kestrova::testing::WriteTestFile;

// Ports COM40 ... on the simulator, all listed by the system.
StationEnvironment simulatedPorts(Prompts& prompts, int count, const std::string& ini = {}) {
    PortConfig portConfig;
    std::vector<std::string> entries;
    for (int k = 0; k < count; ++k) {
        portConfig.portMap[40 + k] = "simulator";
        entries.push_back("COM" + std::to_string(40 + k) + "->(physical port)");
    }
    return StationEnvironment{prompts, [entries] { return entries; }, {}, portConfig, ini, {}};
}

// Shown, with `script` on the ports COM40 ... COM(40 + ports - 1) ticked, and started.
void startOn(StationWindow& window, const std::string& script, int ports) {
    window.setScriptPath(script);
    window.setOperatorName("Ana Lima");
    for (int k = 0; k < ports; ++k) {
        ASSERT_TRUE(window.tickPort(40 + k));
    }
    window.show();
    ASSERT_TRUE(window.start());
}

// The tile's verdict once its unit is done (empty if it is not within the wait).
QString verdictOf(StationTile* tile) {
    QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000);
    return tile->verdictLabel()->text();
}

constexpr const char* kLabelScript = ";@ask serial \"Scan the label\" KTPP*\n"
                                     ";@capture serial decoded *DSN=\"{*}\"\n99\n";

bool asking(StationTile* tile) {
    return tile != nullptr && !tile->questionLabel()->isHidden();
}

void scanInto(QWidget& window, const QString& text) {
    QTest::keyClicks(&window, text);
    QTest::keyClick(&window, Qt::Key_Return);
}

UnitReason cancelKeyReason() {
    UnitReason reason;
    reason.advice = "Cancel key does not answer: change the keypad";
    reason.brief = "keypad cancel: expected <STX>720*, got <STX>721<ETX> (LRC ok) [02 37 32 31 03 37]";
    reason.whole = reason.advice + "\n[3/5] FAIL 12 ms  keypad cancel (unit.txt:18)  72";
    return reason;
}

TEST(StationTileText, ReasonsFitTheTilesWidthWithTheOperatorsWordsFirst) {
    StationTile tile("COM40");
    tile.resize(900, 400);
    tile.show();
    const UnitReason reason = cancelKeyReason();
    tile.showVerdict(UnitVerdict::Fail, reason);
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.adviceLabel()->text().toStdString(), reason.advice);
    EXPECT_EQ(tile.reasonLabel()->text().toStdString(), reason.brief);
    // The operator's words above the technical reason.
    EXPECT_LT(tile.adviceLabel()->y(), tile.reasonLabel()->y());

    // Narrower: cut where the width ends, not at a count of characters; the whole in the tip.
    tile.resize(220, 400);
    QCoreApplication::processEvents();
    for (ElidedLabel* label : {tile.adviceLabel(), tile.reasonLabel()}) {
        const QString shown = label->text();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        EXPECT_TRUE(label->fullText().startsWith(shown.chopped(1)));
        EXPECT_TRUE(label->toolTip().contains("keypad cancel (unit.txt:18)"))
            << label->toolTip().toStdString();
    }
    const int narrow = tile.reasonLabel()->text().size();
    tile.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(tile.reasonLabel()->text().size(), narrow) << "a wider tile shows more";
    EXPECT_TRUE(tile.mismatchLabel()->text().isEmpty());
}

TEST(StationTileText, ALabelTheUnitContradictsShowsBothValuesWhole) {
    StationTile tile("COM41");
    tile.resize(200, 400);
    tile.show();
    UnitReason reason;
    reason.brief = "serial number: label says KTPP000000000999, unit says KTPP000000000123";
    reason.label = "KTPP000000000999";
    reason.unit = "KTPP000000000123";
    reason.whole = reason.brief;
    tile.showVerdict(UnitVerdict::Fail, reason);
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.mismatchLabel()->text(),
              "label says KTPP000000000999\nunit says KTPP000000000123");
    EXPECT_TRUE(tile.adviceLabel()->text().isEmpty());
    // A new unit clears what the last one said.
    tile.showUnitStarted(2, 3);
    EXPECT_TRUE(tile.mismatchLabel()->text().isEmpty());
    EXPECT_TRUE(tile.reasonLabel()->text().isEmpty());
    EXPECT_TRUE(tile.adviceLabel()->text().isEmpty());
}

TEST(StationQuestionOrder, TheFirstAskedOpensAndAFixtureScannedChoosesItsOwn) {
    const std::vector<WaitingAsk> waiting{{"COM40", true}, {"COM41", false}, {"COM42", true}};
    const struct {
        bool fixtureFirst;
        std::optional<std::string> chosen;
        std::optional<std::size_t> next;
    } cases[] = {
        {false, std::nullopt, 0u},
        {true, std::nullopt, 1u},       // a check needs no fixture scanned
        {true, std::string("COM42"), 1u}, // in the order asked
        {true, std::string("COM40"), 0u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextAsk(waiting, c.fixtureFirst, c.chosen), c.next);
    }
    const std::vector<WaitingAsk> labels{{"COM40", true}, {"COM42", true}};
    EXPECT_EQ(NextAsk(labels, true, std::string("COM42")), 1u);
    EXPECT_EQ(NextAsk(labels, true, std::string("COM41")), std::nullopt);
    EXPECT_EQ(NextAsk(labels, true, std::nullopt), std::nullopt);
    EXPECT_EQ(NextAsk({}, false, std::nullopt), std::nullopt);

    const std::vector<std::string> ports{"COM40", "COM41"};
    EXPECT_EQ(FixtureScanned("com41", ports), "COM41");
    EXPECT_EQ(FixtureScanned(" COM40 ", ports), "COM40");
    EXPECT_EQ(FixtureScanned("COM42", ports), std::nullopt);
    EXPECT_EQ(FixtureScanned("KTPP000000012345", ports), std::nullopt);
}

// Two units ask for their label: one question is open, on a tile framed and captioned so, the
// other waits its turn; a label scanned before its question opened is kept for it; a tile
// keeps its size when its question opens.
TEST(StationWindowQuestions, OneQuestionOpenAtATimeInTheOrderAskedWithEarlyScansKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The label is asked after a command: the scan below comes before any question opened.
    const std::string script = WriteTestFile(dir, "label.txt",
                                         "44\n"
                                         ";@ask serial \"Scan the label\" KTPP*\n"
                                         ";@capture serial decoded *DSN=\"{*}\"\n99\n");
    ScriptedPrompts prompts;
    StationWindow window(simulatedPorts(prompts, 2));
    ASSERT_NO_FATAL_FAILURE(startOn(window, script, 2));
    StationTile* first = TileOf(window, "COM40");
    StationTile* second = TileOf(window, "COM41");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_EQ(window.questions().openTile(), nullptr) << "nothing asked yet";
    scanInto(window, "KTPP000000012345");

    // The first unit to ask took the scan and passed.
    StationTile* took = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (StationTile* tile : {first, second}) {
                if (tile->verdictLabel()->text() == "PASS") {
                    took = tile;
                }
            }
            return took != nullptr;
        },
        10000));
    StationTile* other = took == first ? second : first;
    ASSERT_TRUE(QTest::qWaitFor([other] { return asking(other); }, 10000));
    EXPECT_EQ(window.questions().openTile(), other);
    EXPECT_EQ(other->turn(), StationTile::Turn::Open);
    EXPECT_EQ(other->turnLabel()->text(), "ANSWER HERE");
    EXPECT_TRUE(other->styleSheet().contains("border")) << other->styleSheet().toStdString();
    EXPECT_EQ(other->size(), took->size()) << "the tile keeps its size when it asks";
    EXPECT_EQ(took->turn(), StationTile::Turn::None);
    scanInto(window, "KTPP000000012345");
    EXPECT_EQ(verdictOf(other), "PASS");
    EXPECT_EQ(other->identityLabel()->text(), "serial=KTPP000000012345");
    window.stop();
}

TEST(StationWindowQuestions, TwoUnitsAskingOnlyOneIsOpenTheOtherWaitsItsTurn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "label.txt", kLabelScript);
    ScriptedPrompts prompts;
    StationWindow window(simulatedPorts(prompts, 2));
    ASSERT_NO_FATAL_FAILURE(startOn(window, script, 2));
    StationTile* first = TileOf(window, "COM40");
    StationTile* second = TileOf(window, "COM41");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.questions().waitingCount() == 1; }, 10000));
    StationTile* open = window.questions().openTile();
    ASSERT_NE(open, nullptr);
    StationTile* waits = open == first ? second : first;
    EXPECT_TRUE(asking(open));
    EXPECT_FALSE(asking(waits));
    EXPECT_EQ(waits->turn(), StationTile::Turn::Waiting);
    EXPECT_EQ(waits->turnLabel()->text(), "waiting to ask");
    // The scan goes to the open question, never to the one waiting.
    scanInto(window, "KTPP000000099999");
    EXPECT_EQ(verdictOf(open), "FAIL");
    EXPECT_EQ(open->mismatchLabel()->text(),
              "label says KTPP000000099999\nunit says KTPP000000012345");
    EXPECT_TRUE(waits->verdictLabel()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([waits] { return asking(waits); }, 10000));
    scanInto(window, "KTPP000000012345");
    EXPECT_EQ(verdictOf(waits), "PASS");
    window.stop();
}

// [Station] ScanFixtureFirst=1: the fixture's label (its port name) first, then the unit's,
// which goes to that fixture alone, whichever asked first.
TEST(StationWindowQuestions, WithFixtureFirstALabelGoesOnlyToTheFixtureScanned) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "label.txt", kLabelScript);
    const std::string ini = WriteTestFile(dir, "station.INI", "[Station]\r\nScanFixtureFirst=1\r\n");
    ScriptedPrompts prompts;
    StationWindow window(simulatedPorts(prompts, 2, ini));
    ASSERT_TRUE(window.questions().fixtureFirst());
    ASSERT_NO_FATAL_FAILURE(startOn(window, script, 2));
    StationTile* bay40 = TileOf(window, "COM40");
    StationTile* bay41 = TileOf(window, "COM41");
    ASSERT_TRUE(bay40 != nullptr && bay41 != nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.questions().waitingCount() == 2; }, 10000));
    EXPECT_EQ(window.questions().openTile(), nullptr) << "no fixture scanned yet";

    // A unit's label first is no fixture's: said, and given to no one.
    scanInto(window, "KTPP000000012345");
    EXPECT_TRUE(window.scanLabel()->text().contains("no fixture")) << window.scanLabel()->text().toStdString();
    EXPECT_EQ(window.questions().openTile(), nullptr);

    scanInto(window, "COM41");
    EXPECT_EQ(window.questions().openTile(), bay41);
    EXPECT_FALSE(asking(bay40));
    scanInto(window, "KTPP000000012345");
    EXPECT_EQ(verdictOf(bay41), "PASS");
    EXPECT_TRUE(bay40->verdictLabel()->text().isEmpty());
    EXPECT_EQ(window.questions().openTile(), nullptr) << "the next label needs its fixture";

    // Scanned fast, the fixture and the label in one go.
    scanInto(window, "com40");
    scanInto(window, "KTPP000000099999");
    EXPECT_EQ(verdictOf(bay40), "FAIL");
    window.stop();
}

// Every port the settings know is listed, tickable before its device exists: the port map's,
// [Station] Ports', and one typed in by name or by path.
TEST(StationWindowPorts, EveryPortTheSettingsKnowIsListedBeforeItsDeviceExists) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string ini = WriteTestFile(dir, "station.INI", "[Station]\r\nPorts=COM50\r\n");
    ScriptedPrompts prompts;
    PortConfig portConfig;
    portConfig.portMap[40] = "simulator";
    portConfig.portMap[46] = dir.filePath("bay6").toStdString(); // not plugged
    portConfig.portMap[47] = "/dev/kt-fixture-7";
    StationWindow window(StationEnvironment{
        prompts, [] { return std::vector<std::string>{"COM40->(physical port)"}; }, {}, portConfig,
        ini, dir.path().toStdString()});
    const auto entries = [&window] {
        std::vector<std::string> texts;
        for (int k = 0; k < window.portList()->count(); ++k) {
            texts.push_back(window.portList()->item(k)->text().toStdString());
        }
        return texts;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"COM40->(physical port)", "COM46  (no device)",
                                                   "COM47  (no device)", "COM50  (no device)"}));
    EXPECT_TRUE(window.tickPort(46)) << "a fixture set up ahead";
    // Typed in: by name, by the path the port map gives, by the system's name for it.
    EXPECT_TRUE(window.addPort("com52"));
    EXPECT_TRUE(window.addPort("/dev/kt-fixture-7"));
    EXPECT_FALSE(window.addPort("bay nine"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("\"bay nine\" names no port"), std::string::npos);
    const std::vector<std::string> listed = entries();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "COM52  (no device)"), listed.end());
    for (int k = 0; k < window.portList()->count(); ++k) {
        const int number = window.portList()->item(k)->data(Qt::UserRole).toInt();
        const bool ticked = window.portList()->item(k)->checkState() == Qt::Checked;
        EXPECT_EQ(ticked, number == 46 || number == 47 || number == 50 || number == 52)
            << number;
    }
    // Listed again on every rescan, and given a tile at Start, waiting for their devices.
    window.refreshPorts();
    window.setScriptPath(WriteTestFile(dir, "one.txt", "44\n"));
    window.setOperatorName("Ana Lima");
    ASSERT_TRUE(window.start());
    EXPECT_EQ(window.tiles().size(), 4u);
    for (const char* port : {"COM46", "COM50", "COM52"}) {
        StationTile* tile = TileOf(window, port);
        ASSERT_NE(tile, nullptr) << port;
        EXPECT_TRUE(QTest::qWaitFor(
            [tile] { return tile->stepLabel()->text() == "no device"; }, 10000))
            << port << ": " << tile->stepLabel()->text().toStdString();
    }
    window.stop();
}

// Every ticked fixture in sight without a scroll bar: three at the default size, eight at a
// line PC's 1280x800 with nothing squeezed; the port the main window holds takes no tile.
TEST(StationWindowLayout, EveryFixtureIsInSightAtALinePcsSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The operator is asked: every tile holds a question or waits behind one.
    const std::string script = WriteTestFile(dir, "check.txt", ";@prompt Is the display lit?\n");
    const struct {
        int fixtures;
        QSize size;
    } cases[] = {{3, QSize(900, 600)}, {8, QSize(1280, 800)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixtures);
        ScriptedPrompts prompts;
        StationEnvironment environment = simulatedPorts(prompts, c.fixtures + 1);
        environment.heldPort = [c]() -> std::optional<int> { return 40 + c.fixtures; };
        StationWindow window(environment);
        EXPECT_EQ(window.size(), QSize(900, 600)) << "the default size";
        window.resize(c.size);
        ASSERT_NO_FATAL_FAILURE(startOn(window, script, c.fixtures));
        ASSERT_EQ(window.tiles().size(), static_cast<std::size_t>(c.fixtures))
            << "no tile for the held port";
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.questions().openTile() != nullptr; },
                                    10000));
        QCoreApplication::processEvents();
        const QSize tileSize = window.tiles().front()->size();
        for (StationTile* tile : window.tiles()) {
            const QRect place(tile->mapTo(&window, QPoint(0, 0)), tile->size());
            EXPECT_TRUE(window.rect().contains(place)) << tile->port();
            EXPECT_EQ(tile->size(), tileSize) << tile->port();
            // Readable: the tile's contents have the room they need.
            EXPECT_GE(tile->height(), tile->layout()->minimumSize().height()) << tile->port();
            EXPECT_GE(tile->width(), 200) << tile->port();
        }
        window.stop();
    }
}

// Stop and Start: a unit finished and still plugged keeps its verdict on its tile.
TEST(StationWindowSession, StopThenStartKeepsTheVerdictsOfUnitsStillPlugged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "fails.txt",
                                         ";@name keypad cancel\n"
                                         ";@advice Cancel key does not answer: change the keypad\n"
                                         ";@expect response <STX>NEVER*\n44\n");
    ScriptedPrompts prompts;
    StationWindow window(simulatedPorts(prompts, 1));
    ASSERT_NO_FATAL_FAILURE(startOn(window, script, 1));
    StationTile* tile = window.tiles().front();
    ASSERT_TRUE(QTest::qWaitFor([tile] { return tile->verdictLabel()->text() == "FAIL"; }, 10000));
    EXPECT_EQ(tile->adviceLabel()->fullText(), "Cancel key does not answer: change the keypad");
    window.stop();
    ASSERT_TRUE(window.start());
    tile = window.tiles().front();
    ASSERT_TRUE(QTest::qWaitFor([tile] { return !tile->retestButton()->isHidden(); }, 10000));
    EXPECT_EQ(tile->verdictLabel()->text(), "FAIL");
    EXPECT_EQ(tile->identityLabel()->text(), "unit 1");
    EXPECT_EQ(tile->adviceLabel()->fullText(), "Cancel key does not answer: change the keypad");
    EXPECT_TRUE(tile->reasonLabel()->fullText().startsWith("keypad cancel: "))
        << tile->reasonLabel()->fullText().toStdString();
    window.stop();
}

// Closing the window with a unit under test asks; No keeps it testing, Yes stops it as Stop.
TEST(StationWindowSession, ClosingWithAUnitUnderTestAsksFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = WriteTestFile(dir, "check.txt", ";@prompt Is the display lit?\n");
    ScriptedPrompts prompts;
    StationWindow window(simulatedPorts(prompts, 1));
    ASSERT_NO_FATAL_FAILURE(startOn(window, script, 1));
    StationTile* tile = window.tiles().front();
    ASSERT_TRUE(QTest::qWaitFor([tile] { return asking(tile); }, 10000));

    prompts.answers = {PromptAnswer::No};
    EXPECT_FALSE(window.close());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_NE(prompts.messages[0].text.find("A unit is under test"), std::string::npos);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.running());
    EXPECT_TRUE(asking(tile));

    prompts.answers = {PromptAnswer::Yes};
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.running());
    EXPECT_EQ(tile->verdictLabel()->text(), "ERROR");

    // Nothing under test: closed without a question.
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(prompts.messages.size(), 2u);
}

} // namespace
} // namespace kestrova
